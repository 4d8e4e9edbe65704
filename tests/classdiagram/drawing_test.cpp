// Geometry and drawing in every notation: the demo application's conceptual
// model (made from its schema by the transformation's reverse engineering)
// and the small model drawn into pictures, written to the build folder
// (screenshots/) and checked at the pixels of one class; the layout rules
// the notations differ in (hidden referencing attributes, rule bars, empty
// classes, circles, connector frames).
#include <QImage>
#include <cmath>
#include <filesystem>

#include "class_fixture.hpp"
#include "core/text_routines.hpp"
#include "diagram/picture.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor::test {
namespace {

std::string FileName(const std::string& aPrefix, const std::string& aNotation) {
    std::string name = aNotation;
    std::replace(name.begin(), name.end(), ' ', '_');
    return std::string(CLASSDIAGRAM_SCREENSHOT_DIR) + "/" + aPrefix + "_" + name + ".png";
}

//! The picture of a diagram as DiagramToImage makes it, with the device
//! point of an internal point of the diagram.
struct TPicture {
    QImage Image;
    TRect Used;
    TcdDiagram* Diagram = nullptr;
    QPoint At(int32_t aX, int32_t aY) const {
        return {Diagram->ieX(aX - Used.Left) + 10, Diagram->ieY(aY - Used.Top) + 10};
    }
    QColor Pixel(int32_t aX, int32_t aY) const { return Image.pixelColor(At(aX, aY)); }
};

TPicture Picture(TcdDiagram& aDiagram, const std::string& aFile) {
    TPicture p{DiagramToImage(aDiagram), aDiagram.GetUsedRect(true), &aDiagram};
    EXPECT_TRUE(p.Image.save(QString::fromStdString(aFile), "PNG"));
    return p;
}

class Drawing : public ClassDiagramTest {
protected:
    static TcdComplexClass& Complex(TcdClassDiagram& d, int32_t aSyncID) {
        return dynamic_cast<TcdComplexClass&>(*d.Classes().Find(aSyncID));
    }
    //! A diagram of the notation read from another's stream, as a change of notation does.
    TcdClassDiagram& InNotation(TcdClassDiagram& aFrom, const std::string& aNotation) {
        const std::string bytes = Save(aFrom);
        TcdClassDiagram& d = NewDiagram(aNotation);
        TBytesStream s(bytes);
        d.LoadFromStream(s, DiagramStyles().GetStyle(aNotation));
        return d;
    }
};

TEST_F(Drawing, TheDemoApplicationsModelInEveryNotation) {
    {
        auto engine = ConnectScriptEngine(Database->Path(), true);
        RunDemoApplicationScripts(*engine);
    }
    Transform([](TcTransformations& t) { t.ReverseEngineering(false); });
    const std::vector<std::string> classes = Rows("SELECT SyncID, Type_, Identifier FROM Orv$Class WHERE "
                                                  "Model_ = 1 AND IsSystem = 'N' ORDER BY Type_ DESC, "
                                                  "SyncID");
    for (const std::string& notation : ClassStyleNames()) {
        SCOPED_TRACE(notation);
        // every application class of the model: the attribute types in rows, the tables below them
        // (four to a row, or one to a row where the attributes stand side by side)
        TcdClassDiagram& d = NewDiagram(notation);
        const bool horizontal = d.ClassStyle().Horizontal();
        int32_t simple = 0, complex = 0, customer = 0;
        for (const std::string& row : classes) {
            const auto parts = StringToStringList(row, "|");
            const int32_t id = std::stoi(parts[0]);
            if (parts[1] == "S") {
                d.AddClass(false, id, 40 + 110 * (simple % 16), 40 + 60 * (simple / 16), false);
                ++simple;
                continue;
            }
            if (horizontal)
                d.AddClass(true, id, 40 + 900 * (complex % 2), 400 + 160 * (complex / 2), false);
            else
                d.AddClass(true, id, 40 + 400 * (complex % 4), 400 + 380 * (complex / 4), false);
            if (parts[2] == "CUSTOMER") customer = id;
            ++complex;
        }
        ASSERT_GE(complex, 8);
        ASSERT_GT(simple, 3);
        ASSERT_NE(customer, 0);
        d.RefreshFromData();
        EXPECT_FALSE(d.ReferenceLines().empty());
        const TPicture p = Picture(d, FileName("demo", notation));
        const TcdClassStyle& s = d.ClassStyle();
        TcdComplexClass& c = Complex(d, customer);
        ASSERT_GT(c.NrAttributes(), 0);
        const int32_t left = c.IntLeft(), top = c.IntTop();
        if (!s.Horizontal()) {
            // the box's frame, the grey title frame at its right end, the first row's white fill
            EXPECT_EQ(p.Pixel(left, top + c.TitleFrameHeight() + c.AttributeFrameHeight() / 2),
                      QColor(Qt::black));
            EXPECT_EQ(p.Pixel(left + c.IntWidth() - 8, top + c.TitleFrameHeight() / 2),
                      QColor(128, 128, 128));
            EXPECT_EQ(p.Pixel(left + 15, top + c.TitleFrameHeight() + c.AttributeFrameHeight() / 2),
                      QColor(Qt::white));
        } else {
            // attribute boxes side by side: the first box's frame and fill; the title above them
            TcdAttribute& first = *c.Attributes().First();
            EXPECT_EQ(p.Pixel(left, top + first.IntHeight() / 2), QColor(Qt::black));
            EXPECT_EQ(p.Pixel(left + first.IntWidth() / 2, top + 10), QColor(Qt::white));
            EXPECT_LT(c.dTitle()->IntTop() + c.dTitle()->IntHeight(), c.LowestRuleTop());
        }
    }
}

TEST_F(Drawing, TheSmallModelInEveryNotation) {
    CreateSmallModel();
    // a second unique rule on Order: with its identification rule three bars above it
    Exec({"INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_) VALUES (9409, 9409, 1, 9020, 'U')",
          "INSERT INTO Orv$RuleAttribute (Rule_, SeqNr, Attribute_) VALUES (9409, 1, 9203)"});
    TcdClassDiagram& vorlane = NewDiagram("Vorlane");
    AddSmallModel(vorlane);
    for (const std::string& notation : ClassStyleNames()) {
        SCOPED_TRACE(notation);
        TcdClassDiagram& d = InNotation(vorlane, notation);
        const TPicture p = Picture(d, FileName("small", notation));
        const TcdClassStyle& s = d.ClassStyle();
        TcdComplexClass& order = Complex(d, 9020);
        // UML leaves out the attributes that refer to a complex class; the line stays
        EXPECT_EQ(order.NrAttributes(), notation == "UML" ? 2 : 3);
        EXPECT_NE(order.ConnectedToMaster(d.Classes().Find(9010), 9202), nullptr);
        // the frame is drawn around classes that are referenced or subtypes only
        EXPECT_TRUE(Complex(d, 9010).ShowsConnectorFrame());
        EXPECT_TRUE(Complex(d, 9030).ShowsConnectorFrame());
        if (s.Horizontal()) {
            // three bars: identification on level 1, the unique rules on 2 and 3; the title above
            EXPECT_EQ(order.LowestRuleTop(), order.IntTop() - 3 * s.UnicityRuleMargin());
            EXPECT_EQ(order.dTitle()->IntTop() + order.dTitle()->IntHeight(),
                      order.LowestRuleTop() - s.ComplexClassTitleVerticalMargin());
            // the identification bar over Number, the first box: solid
            const TcdAttribute& number = *order.Attributes()[0];
            const int32_t y = order.IntTop() - s.UnicityRuleMargin() + s.UnicityArrowHeightDIV2();
            const int32_t dy = notation == "ORM2" ? s.DoubleIdentityLineMargin() : 0;
            EXPECT_EQ(p.Pixel(number.IntLeft() + number.IntWidth() / 2, y - dy), QColor(Qt::black));
        } else {
            EXPECT_EQ(order.LowestRuleTop(), order.IntTop());
        }
    }
}

TEST_F(Drawing, CirclesFramesAndEmptyClasses) {
    CreateSmallModel();
    Exec({"INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier) VALUES (9050, 9050, 1, 'C', "
          "'Empty', 'EMPTY')"});
    // ORM: labels as circles of 50 x 50, lines end on the circle towards their other end
    TcdClassDiagram& orm = NewDiagram("ORM");
    AddSmallModel(orm);
    orm.AddClass(true, 9050, 600, 40, false);
    auto& number = *orm.Classes().Find(9001);
    EXPECT_EQ(number.IntWidth(), orm.ClassStyle().SimpleClassWidth());
    EXPECT_EQ(number.IntHeight(), orm.ClassStyle().SimpleClassHeight());
    auto* toNumber = Complex(orm, 9020).ConnectedToMaster(&number, 9201);
    ASSERT_NE(toNumber, nullptr);
    const double rx = number.IntWidth() / 2.0, ry = number.IntHeight() / 2.0;
    const double ex = (toNumber->ToPoint().x() - (number.IntLeft() + rx)) / rx;
    const double ey = (toNumber->ToPoint().y() - (number.IntTop() + ry)) / ry;
    EXPECT_NEAR(ex * ex + ey * ey, 1.0, 0.05);
    // a class without attributes: a square in the horizontal layout, which only its frame lets click
    TcdComplexClass& empty = Complex(orm, 9050);
    EXPECT_EQ(empty.IntWidth(), empty.IntHeight());
    EXPECT_EQ(empty.IntHeight(), orm.ClassStyle().AttributeFrameHeight());
    EXPECT_FALSE(empty.ShowsConnectorFrame());
    Picture(orm, FileName("shapes", "ORM"));
    // one empty row in the vertical layout
    TcdClassDiagram& uml = NewDiagram("UML");
    uml.AddClass(true, 9050, 40, 40, false);
    TcdComplexClass& row = Complex(uml, 9050);
    EXPECT_EQ(row.IntHeight(),
              row.TitleFrameHeight() + row.AttributeFrameHeight() + uml.ClassStyle().ScaleMargin());
}

} // namespace
} // namespace vor::test
