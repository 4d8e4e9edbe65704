// The class diagram's model side on a real embedded database: classes,
// attributes, rules, reference and subtype lines read from the model tables,
// the refresh that follows the model, and the stream: the same bytes after a
// round trip, the stored form field by field, older versions and damaged streams.
#include "class_fixture.hpp"
#include "diagram/line_texts.hpp"

namespace vor::test {
namespace {

// Sets up a small model in the database before each test, puts its classes on a diagram and checks
// what is read, stored and kept. Adding classes already draws the lines between them;
// RefreshFromData reads the model again and brings in the rules between classes. Save turns a
// diagram into bytes and Load fills another one from them: a diagram with a host is also refreshed
// from the model, one without shows what the stream holds. A change to the tables or to Host->Meta
// must come before the add, refresh or load that is to see it. The static helpers reduce lines and
// bends to plain values, so that two diagrams can be compared.
class ModelStream : public ClassDiagramTest {
protected:
    void SetUp() override {
        ClassDiagramTest::SetUp();
        CreateSmallModel();
    }
    // The SyncID must be that of a complex class already on the diagram: the cast gives null for a
    // simple class, and the result is dereferenced. A failed check prints the SyncID.
    static TcdComplexClass& Complex(TcdClassDiagram& d, int32_t aSyncID) {
        auto* c = dynamic_cast<TcdComplexClass*>(d.Classes().Find(aSyncID));
        EXPECT_NE(c, nullptr) << aSyncID;
        return *c;
    }
    // Describes each line by the SyncIDs at its ends, not by pointers, so lists from two different
    // diagrams can be compared. A reference line also names its attribute, because two classes may
    // be joined through more than one.
    static std::vector<std::string> LineList(TcdClassDiagram& d) {
        std::vector<std::string> lines;
        auto sync = [](TcdConObject* o) { return std::to_string(static_cast<TcdBaseClass*>(o)->SyncID()); };
        for (TcdReferenceLine* l : d.ReferenceLines())
            lines.push_back(sync(l->FromObject()) + ">" + sync(l->ToObject()) + " by " +
                            std::to_string(l->AttributeSyncID()));
        for (TcdSubtypeLine* l : d.SubtypeLines())
            lines.push_back(sync(l->FromObject()) + " is a " + sync(l->ToObject()));
        // Sorting makes the result independent of the order in which lines were created. The order
        // is that of text: "9030 is a 9020" comes before "9030>9001 by 9301" because a space sorts
        // before ">".
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // Counts the connectors that are not placed automatically. A line nobody has bent gives 0, and
    // one SplitLinePart gives 1.
    static int UserBends(TcdLine& aLine) {
        int n = 0;
        for (TcdLineCon* c : aLine.Connectors())
            n += c->AutoPosition() ? 0 : 1;
        return n;
    }
};

TEST_F(ModelStream, ClassesAttributesRulesAndLinesComeFromTheModel) {
    TcdClassDiagram& d = NewDiagram("UML-IM");
    AddSmallModel(d);
    EXPECT_TRUE(d.InterClassRules().empty()); // read by a refresh only
    d.RefreshFromData();
    ASSERT_EQ(d.Classes().Count(), 5u);
    TcdComplexClass& order = Complex(d, 9020);
    // the attribute that refers to no class is left out
    std::vector<std::string> attributes;
    for (TcdAttribute* a : order.Attributes().Items())
        attributes.push_back(a->Name + ":" + a->TypeName + ":" + a->Type_ + ":" + a->ORWIndicator + ":" +
                             a->RuleStr());
    // The last field holds the rule marks: u1 stands on both Number and Customer, since one
    // unicity rule covers the two. The r follows the indicator R, which is how UML-IM shows it;
    // Note has O and so no r.
    EXPECT_EQ(attributes, (std::vector<std::string>{"Number:Number:S:R:i,u1,r", "Customer:Customer:C:R:u1,r",
                                                    "Note:Text:S:O:s1"}));
    std::vector<int> types;
    for (TcdRule* r : order.IntraRules().Items())
        types.push_back(r->Type_());
    EXPECT_EQ(types, (std::vector<int>{ctIdentification, ctUnicity, ctTotality, ctSortIndex}));
    EXPECT_EQ(order.IntraRules().IdentityCount(), 1);
    EXPECT_EQ(order.IntraRules().UnicityCount(), 1);
    // the rule between classes keeps the attributes' SyncIDs only
    ASSERT_EQ(d.InterClassRules().size(), 1u);
    // 9101 is an attribute of class 9010 and 9201 one of class 9020, so neither class could hold
    // this rule by itself.
    EXPECT_EQ(d.InterClassRules()[0]->AttributeIDs(), (std::vector<int32_t>{9101, 9201}));
    EXPECT_EQ(d.InterClassRules()[0]->Attributes().Count(), 0u);
    EXPECT_EQ(LineList(d),
              (std::vector<std::string>{"9010>9001 by 9101", "9010>9002 by 9102", "9020>9001 by 9201",
                                        "9020>9002 by 9203", "9020>9010 by 9202", "9030 is a 9020",
                                        "9030>9001 by 9301"}));
    // Order's Customer is required, and covered by a totality rule of its own
    auto* toCustomer = static_cast<TcdReferenceLine*>(order.ConnectedToMaster(d.Classes().Find(9010), 9202));
    ASSERT_NE(toCustomer, nullptr);
    EXPECT_EQ(toCustomer->MinMasters(), 1);
    EXPECT_EQ(toCustomer->MaxMasters(), 1);
    EXPECT_EQ(toCustomer->MinDetails(), 1);
    // -2 is the maximum that is shown as "*": with the minimum of 1 the detail end reads "1..*"
    // below.
    EXPECT_EQ(toCustomer->MaxDetails(), -2);
    // UML-IM: the usual bounds say nothing, "*" stays
    EXPECT_EQ(toCustomer->MasterCardTextStr(), "");
    EXPECT_EQ(toCustomer->DetailCardTextStr(), "1..*");
    // modules: Customer's colour is the first of the table
    EXPECT_EQ(d.Modules(), std::vector<int32_t>{1});
    // Shifts bind tighter than |, so this is 0xAAAAFF, with 255 in the lowest byte.
    EXPECT_EQ(d.GetModuleColor(1), 170 << 16 | 170 << 8 | 255);
    // Module 2 is not on this diagram; asking for its colour gives 0 and does not throw.
    EXPECT_EQ(d.GetModuleColor(2), 0);
    EXPECT_EQ(Complex(d, 9030).DisplayName(), "/Priority order");
    // 9010 is already on the diagram. A class may stand here once, and a second add ends in a user
    // error.
    EXPECT_THROW(d.AddClass(true, 9010, 0, 0, false), EUser);
}

TEST_F(ModelStream, TheStreamComesBackByteForByteAndKeepsTheBends) {
    TcdClassDiagram& d = NewDiagram("Vorlane");
    AddSmallModel(d);
    d.RefreshFromData();
    // a bend of the user on Order's line to Customer
    auto* line = Complex(d, 9020).ConnectedToMaster(d.Classes().Find(9010), 9202);
    ASSERT_NE(line, nullptr);
    // Splitting the second part puts one connector at a place of its own, which no longer counts
    // as automatically positioned.
    line->SplitLinePart(line->Parts()[1], 400, 120);
    ASSERT_EQ(UserBends(*line), 1);
    const std::string first = Save(d);

    // The target starts in another notation on purpose: the style name checked below can then only
    // have come from the stream.
    TcdClassDiagram& again = NewDiagram("UML");
    Load(again, first);
    EXPECT_EQ(again.Style().Name(), "Vorlane");
    EXPECT_EQ(LineList(again), LineList(d));
    auto* reloaded = Complex(again, 9020).ConnectedToMaster(again.Classes().Find(9010), 9202);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(UserBends(*reloaded), 1);
    // Saving the reloaded diagram compares everything the stream holds, including fields that have
    // no check of their own here.
    EXPECT_EQ(Save(again), first);
    EXPECT_FALSE(again.Modified());
}

TEST_F(ModelStream, TheStoredFormFieldByField) {
    TcdClassDiagram& empty = NewDiagram("UML-IM");
    const std::string base = Save(empty);
    // An empty diagram ends in five int32 values, 20 bytes: version 5, low byte first, then four
    // zeros, the first of them the class count. The length 4 is needed because the literal
    // contains zero bytes and would otherwise end after the first character.
    ASSERT_EQ(base.substr(base.size() - 20), std::string("\5\0\0\0", 4) + std::string(16, '\0'));
    TcdClassDiagram& d = NewDiagram("UML-IM");
    d.AddClass(false, 9001, 40, 40, false);
    d.AddClass(true, 9010, 240, 40, false);
    const std::string bytes = Save(d);
    // The class sections start where they start in the empty diagram. This holds because the part
    // before them is as long with two classes as with none.
    const std::string sections = bytes.substr(base.size() - 20);
    // Each read moves the stream on, so the order of the checks is the stored order; a field added
    // or dropped shifts everything after it.
    TBytesStream s(sections);
    EXPECT_EQ(ReadInt32FromStream(s), 5); // class-diagram version
    EXPECT_EQ(ReadInt32FromStream(s), 2); // classes
    EXPECT_EQ(ReadInt32FromStream(s), 0); // simple
    EXPECT_EQ(ReadInt32FromStream(s), 9001);
    EXPECT_EQ(ReadStringFromStream(s), "Number");
    EXPECT_EQ(ReadInt32FromStream(s), 0); // module
    // Compared with the position the diagram holds after the add, not with the 40 that was passed
    // in.
    EXPECT_EQ(ReadInt32FromStream(s), d.Classes().Find(9001)->IntLeft());
    EXPECT_EQ(ReadInt32FromStream(s), d.Classes().Find(9001)->IntTop());
    EXPECT_EQ(ReadInt32FromStream(s), 1); // complex
    EXPECT_EQ(ReadInt32FromStream(s), 9010);
    EXPECT_EQ(ReadStringFromStream(s), "Customer");
    EXPECT_EQ(ReadInt32FromStream(s), 1);   // module
    EXPECT_EQ(ReadStringFromStream(s), ""); // Derivable
    EXPECT_EQ(ReadInt32FromStream(s), 2);   // attributes
    EXPECT_EQ(ReadInt32FromStream(s), 9101);
    EXPECT_EQ(ReadStringFromStream(s), "Number");
    EXPECT_EQ(ReadStringFromStream(s), "R");
    EXPECT_EQ(ReadInt32FromStream(s), 9001);
    EXPECT_EQ(ReadStringFromStream(s), "Number");
    EXPECT_EQ(ReadStringFromStream(s), "S");
    // The attribute's Derivable flag, stored as text: "N" here and "Y" for the next attribute,
    // Name.
    EXPECT_EQ(ReadStringFromStream(s), "N");
    EXPECT_EQ(ReadInt32FromStream(s), 0); // module
    EXPECT_EQ(ReadInt32FromStream(s), 9102);
    EXPECT_EQ(ReadStringFromStream(s), "Name");
    EXPECT_EQ(ReadStringFromStream(s), "R");
    EXPECT_EQ(ReadInt32FromStream(s), 9002);
    EXPECT_EQ(ReadStringFromStream(s), "Text");
    EXPECT_EQ(ReadStringFromStream(s), "S");
    EXPECT_EQ(ReadStringFromStream(s), "Y");
    EXPECT_EQ(ReadInt32FromStream(s), 0);
    EXPECT_EQ(ReadInt32FromStream(s), 3); // intra rules: I, U, D
    // The kind of a rule takes a single byte, unlike the int32 fields around it. SyncID, name,
    // attribute count and the attributes' SyncIDs follow.
    EXPECT_EQ(s.ReadByte(), ctIdentification);
    EXPECT_EQ(ReadInt32FromStream(s), 9401);
    EXPECT_EQ(ReadStringFromStream(s), "Rule 9401");
    EXPECT_EQ(ReadInt32FromStream(s), 1);
    EXPECT_EQ(ReadInt32FromStream(s), 9101);
}

TEST_F(ModelStream, MetaVersion20WritesVersion4WithoutModules) {
    // Set before any class is added, because the add already reads the model: at this level no
    // modules come back and Module() is 0.
    Host->Meta = 20;
    TcdClassDiagram& d = NewDiagram("UML-IM");
    AddSmallModel(d);
    EXPECT_TRUE(d.Modules().empty());
    EXPECT_EQ(d.Classes().Find(9010)->Module(), 0);
    const std::string bytes = Save(d);
    EXPECT_EQ(d.ClassDiagramVersion(), 4);
    // The model now has modules, but the bytes were written without them. Loading keeps the
    // stream's version 4, while the module itself comes back through the refresh.
    Host->Meta = 33;
    TcdClassDiagram& again = NewDiagram("UML-IM");
    Load(again, bytes);
    EXPECT_EQ(again.ClassDiagramVersion(), 4);
    EXPECT_EQ(LineList(again), LineList(d));
    EXPECT_EQ(again.Classes().Find(9010)->Module(), 1); // the refresh reads it from the model
}

//! The frame of the base stream and class sections written by hand.
std::string OldStream(TcdClassDiagram& aEmpty, int32_t aVersion, bool aDerivableByte) {
    TMemoryStream s;
    // Everything before the last 20 bytes of an empty diagram's stream, the same split as in the
    // field-by-field test.
    const std::string base = [&] {
        TMemoryStream b;
        aEmpty.SaveToStream(b);
        const std::string all = b.ToString();
        return all.substr(0, all.size() - 20);
    }();
    s.WriteBuffer(base.data(), base.size());
    s.WriteInt32(aVersion);
    s.WriteInt32(1);
    // The SyncID comes straight after the class count. Version 5 puts the kind, 0 or 1, in front
    // of it.
    s.WriteInt32(9030);
    WriteStringToStream(s, "Priority order");
    // Version 2 stores the flag as a byte, and 1 is read back as "Y". Version 3 stores text, so
    // "I" survives as it is.
    if (aDerivableByte)
        s.WriteByte(1);
    else
        WriteStringToStream(s, "I");
    s.WriteInt32(1); // one attribute
    s.WriteInt32(9301);
    WriteStringToStream(s, "Priority");
    WriteStringToStream(s, "W");
    s.WriteInt32(9001);
    WriteStringToStream(s, "Number");
    WriteStringToStream(s, "S");
    if (aDerivableByte)
        s.WriteByte(0);
    else
        WriteStringToStream(s, "N");
    s.WriteInt32(0); // no rules
    // Left and top follow the rules directly, with no module anywhere in the class.
    s.WriteInt32(1000);
    s.WriteInt32(1000);
    // The same three zeros that close the stream of an empty diagram.
    for (int i = 0; i < 3; ++i)
        s.WriteInt32(0);
    return s.ToString();
}

TEST_F(ModelStream, OlderStreamsHaveNoKindNoModulesAndByteFlags) {
    struct Case {
        int32_t version;
        bool derivableByte;
        const char* derivable;
    };
    for (const Case& c : {Case{3, false, "I"}, Case{2, true, "Y"}}) {
        SCOPED_TRACE(c.version);
        TcdClassDiagram d(nullptr, "UML-IM"); // no host: what the stream holds, not refreshed
        Load(d, OldStream(NewDiagram("UML-IM"), c.version, c.derivableByte));
        ASSERT_EQ(d.Classes().Count(), 1u);
        // Without a stored kind the class must load as a complex one; otherwise this cast to a
        // reference throws and the test fails.
        auto& k = dynamic_cast<TcdComplexClass&>(*d.Classes()[0]);
        EXPECT_EQ(k.Derivable(), c.derivable);
        EXPECT_EQ(k.Module(), 0);
        EXPECT_EQ(k.IntLeft(), 1000);
        ASSERT_EQ(k.Attributes().Count(), 1u);
        EXPECT_EQ(k.Attributes()[0]->Derivable, "N");
        EXPECT_EQ(k.Attributes()[0]->TypeName, "Number");
    }
}

TEST_F(ModelStream, NewerAndDamagedStreamsAreRefused) {
    TcdClassDiagram& d = NewDiagram("ORM2");
    AddSmallModel(d);
    const std::string bytes = Save(d);
    TcdClassDiagram& empty = NewDiagram("UML-IM");
    std::string newer = Save(empty);
    // The lowest byte of the version number, 20 bytes from the end, goes from 5 to 6.
    newer[newer.size() - 20] = 6;
    try {
        TcdClassDiagram fresh(nullptr, "UML");
        Load(fresh, newer);
        ADD_FAILURE() << "a version 6 stream loaded";
    } catch (const EUser& e) {
        EXPECT_STREQ(e.what(), "Unsupported diagram version. Please update Vorlane.");
    }
    // every cut of the stream ends in an error, never in a crash
    for (size_t n = bytes.size() - 20 - 1; n + 1 < bytes.size(); n += 3) {
        // A new diagram for each cut, so nothing left by a failed load reaches the next. The cuts
        // drop 21, 18, 15, 12, 9, 6 and 3 bytes.
        TcdClassDiagram fresh(nullptr, "UML");
        EXPECT_ANY_THROW(Load(fresh, bytes.substr(0, n))) << n;
    }
    // the whole stream loads
    TcdClassDiagram whole(nullptr, "UML");
    EXPECT_NO_THROW(Load(whole, bytes));
    // With no host to read from, the stream alone must yield the six reference lines and the
    // subtype line.
    EXPECT_EQ(whole.ReferenceLines().size(), 6u);
    EXPECT_EQ(whole.SubtypeLines().size(), 1u);
}

TEST_F(ModelStream, ARefreshFollowsTheModelAndNeverAddsAClass) {
    TcdClassDiagram& d = NewDiagram("Vorlane");
    AddSmallModel(d);
    auto* line = Complex(d, 9020).ConnectedToMaster(d.Classes().Find(9010), 9202);
    line->SplitLinePart(line->Parts()[1], 400, 120);
    // Rows that refer to others are deleted before the rows they refer to. Invoice is new in the
    // model but not on the diagram.
    Exec({"UPDATE Orv$Class SET Name = 'Client' WHERE ID = 9010",
          "DELETE FROM Orv$SubtypeRelation WHERE ID = 9501", "DELETE FROM Orv$Attribute WHERE PartOf = 9030",
          "DELETE FROM Orv$Class WHERE ID = 9030",
          "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier) VALUES (9040, 9040, 1, 'C', "
          "'Invoice', 'INVOICE')",
          "DELETE FROM Orv$RuleAttribute WHERE Rule_ = 9406", "DELETE FROM Orv$Rule WHERE ID = 9406",
          "DELETE FROM Orv$RuleAttribute WHERE Rule_ = 9408", "DELETE FROM Orv$Rule WHERE ID = 9408"});
    d.RefreshFromData();
    // Five classes less 9030; the new 9040 stays out.
    EXPECT_EQ(d.Classes().Count(), 4u);
    EXPECT_EQ(d.Classes().Find(9030), nullptr);
    EXPECT_EQ(d.Classes().Find(9040), nullptr);
    EXPECT_EQ(d.Classes().Find(9010)->Name(), "Client");
    EXPECT_EQ(d.InterClassRules().size(), 0u);
    // Of the two deleted rules one was the rule between classes, the other one of Order's four.
    EXPECT_EQ(Complex(d, 9020).IntraRules().Count(), 3u);
    EXPECT_EQ(LineList(d),
              (std::vector<std::string>{"9010>9001 by 9101", "9010>9002 by 9102", "9020>9001 by 9201",
                                        "9020>9002 by 9203", "9020>9010 by 9202"}));
    // Looked up again, so the check does not depend on the refresh keeping the same line object.
    auto* kept = Complex(d, 9020).ConnectedToMaster(d.Classes().Find(9010), 9202);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(UserBends(*kept), 1);
}

} // namespace
} // namespace vor::test
