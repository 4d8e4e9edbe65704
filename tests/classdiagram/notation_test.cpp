// The eight notations: registered under their names, with their words, layout,
// line ends, indicators and the sizes they derive for a diagram's scale.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "diagram/classdiagram/class_diagram.hpp"

namespace vor::test {
namespace {

using namespace vor::cdclass;

TEST(Notations, EachIsRegisteredWithItsValues) {
    RegisterClassStyles();
    RegisterClassStyles(); // a second call registers nothing twice
    struct Case {
        const char* name;
        const char* complex;
        const char* attribute;
        TcdAttributeOrientation orientation;
        TcdReferenceStyle reference;
        TcdSimpleClassShape shape;
        bool frame;
        TcdObjectConType subtypeEnd;
        const char* orwR;
    };
    const Case cases[] = {
        {"UML", "Class", "Attribute", aoVertical, rsClassToClass, scsRect, false, octOpenArrow, ""},
        {"UML-IM", "Class", "Attribute", aoVertical, rsClassToClass, scsRect, false, octOpenArrow, "r"},
        {"Vorlane", "Class", "Attribute", aoVertical, rsAttributeToClass, scsRect, false, octOpenArrow, "r"},
        {"ERD", "Entity", "Attribute", aoVertical, rsAttributeToClass, scsRect, false, octOpenArrow, "nn"},
        {"Record", "Table", "Column", aoHorizontal, rsAttributeToClass, scsRect, false, octOpenArrow, ""},
        {"ORM", "Facttype/Objecttype", "Role", aoHorizontal, rsAttributeToClass, scsCircle, true, octArrow,
         ""},
        {"ORM2", "Facttype/Objecttype", "Role", aoHorizontal, rsAttributeToClass, scsRoundRect, true,
         octArrow, ""},
        {"orm2 compact", "Facttype/Objecttype", "Role", aoVertical, rsAttributeToClass, scsRoundRect, true,
         octArrow, ""},
    };
    ASSERT_EQ(ClassStyleNames().size(), 8u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* s = dynamic_cast<TcdClassStyle*>(DiagramStyles().GetStyle(c.name));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ComplexClass_Name, c.complex);
        EXPECT_EQ(s->Attribute_Name, c.attribute);
        EXPECT_EQ(s->AttributeOrientation(), c.orientation);
        EXPECT_EQ(s->ReferenceStyle(), c.reference);
        EXPECT_EQ(s->SimpleClassShape(), c.shape);
        EXPECT_EQ(s->ConnectorFrame(), c.frame);
        EXPECT_EQ(s->SubtypeLineToObjectConType(), c.subtypeEnd);
        EXPECT_EQ(s->GetDisplayStrForORWIndicator("R"), c.orwR);
        EXPECT_EQ(s->GetDisplayStrForORWIndicator("X"), "");
    }
}

TEST(Notations, SizesFollowTheScaleAndTheLayout) {
    TcdClassDiagram orm(nullptr, "ORM");
    orm.TcdDiagram::Init(); // the style's scale: 1/5
    const TcdClassStyle& s = orm.ClassStyle();
    EXPECT_EQ(s.SimpleClassWidth(), 250);
    EXPECT_EQ(s.UnicityRuleMargin(), 35);
    EXPECT_EQ(s.ScaleMargin(), 10);
    EXPECT_EQ(s.PluralNameOfObjects(), "Facttypes/Objecttypes");
    // side by side: a box of the rule font row and the name row, on the scale margin
    EXPECT_GT(s.AttributeFrameHeight(), 0);
    EXPECT_EQ(s.AttributeFrameHeight() % s.ScaleMargin(), 0);
    EXPECT_EQ(s.AttributeFrameWidth() % s.ScaleMargin(), 0);
    EXPECT_GT(s.AttributeFrameVerticalMargin_ORW(),
              s.AttributeFrameVerticalMargin_Name()); // ORW at the bottom
    TcdClassDiagram uml(nullptr, "UML");
    uml.TcdDiagram::Init();
    EXPECT_EQ(uml.ClassStyle().AttributeFrameHeight(), 0); // one below the other: rows of their own
    EXPECT_EQ(uml.ClassStyle().ORWIndicatorRightMargin(), uml.ClassStyle().AttributeFrameHorizontalMargin());
    EXPECT_THROW(TcdClassDiagram(nullptr, "Default"), EInternal);
}

} // namespace
} // namespace vor::test
