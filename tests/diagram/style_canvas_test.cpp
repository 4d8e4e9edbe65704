// Styles and their registry, the scale arithmetic and the conversions of the
// diagram, and the scale canvas's measuring and drawing.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/style.hpp"
#include "diagram_fixture.hpp"

namespace vor::test {
namespace {

// Checks the lookup of diagram styles, the rounding of scales, the conversion between internal
// units and device pixels, and what the scale canvas measures and paints. A diagram takes its
// style by name from a shared registry and, after Init, works at the scale 1/5, so five internal
// units make one pixel in the expected numbers. The ie conversions go down to pixels, the ei
// conversions go back up, and the canvas applies the same scale to points and font heights.
class StyleAndCanvas : public DiagramTest {};

TEST_F(StyleAndCanvas, TheRegistryFindsStylesInAnyCaseAndRefusesASecondOfTheSameName) {
    EXPECT_NE(DiagramStyles().GetStyle("default"), nullptr);
    EXPECT_EQ(DiagramStyles().GetStyle("DEFAULT"), DiagramStyles().GetStyle("Default"));
    EXPECT_EQ(DiagramStyles().GetStyle("no such style"), nullptr);
    // Taken before the attempt, so that the comparison after the catch shows the refused style
    // left no entry behind.
    const size_t count = DiagramStyles().Count();
    try {
        DiagramStyles().Register_(std::make_unique<TcdStyle>("DeFault"));
        ADD_FAILURE();
    } catch (const EInternal& e) {
        EXPECT_EQ(std::string(e.what()), "TcdStyles.Register_ - Style 'DeFault' is already registered.");
    }
    EXPECT_EQ(DiagramStyles().Count(), count);
    try {
        TcdDiagram d(nullptr, "Nonexistent");
        ADD_FAILURE();
    } catch (const EInternal& e) {
        EXPECT_EQ(std::string(e.what()), "TcdDiagram.Create - Invalid diagram style 'Nonexistent'.");
    }
}

TEST_F(StyleAndCanvas, CardinalityReplacementsAndDerivedSizes) {
    TcdStyle& s = *DiagramStyles().GetStyle("Default");
    EXPECT_EQ(s.ReplaceCardinalityStr("1..1"), "1");
    EXPECT_EQ(s.ReplaceCardinalityStr("0..*"), "*");
    EXPECT_EQ(s.ReplaceCardinalityStr("1..*"), "1..*");
    TcdDiagram d(nullptr, "Default");
    // The scale set on the diagram shows in the registry's own style, so these sizes are shared
    // state and not a copy held by d. At 1/5 a margin of 10 pixels is 10 * 5 = 50 internal units.
    d.SetScaleMD100({1, 5});
    EXPECT_EQ(s.LineClickMargin(), 50);
    EXPECT_EQ(s.TextFontHeight(), -55);
    d.SetScaleMD100({1, 1});
    EXPECT_EQ(s.LineClickMargin(), 10);
    EXPECT_EQ(s.GridX(), 10);
}

TEST_F(StyleAndCanvas, ArithmeticOfScalesAndConversions) {
    // 52 / 5 is 10.4 and 53 / 5 is 10.6, so the result is rounded to the nearest and not cut off.
    EXPECT_EQ(MulDiv(52, 1, 5), 10);
    EXPECT_EQ(MulDiv(53, 1, 5), 11);
    EXPECT_EQ(MulDiv(-53, 1, 5), -11);
    EXPECT_EQ(MulDiv(7, 3, 2), 11); // 10.5 away from zero
    // Halves go to the even neighbour here, unlike in MulDiv.
    EXPECT_EQ(RoundEven(2.5), 2);
    EXPECT_EQ(RoundEven(3.5), 4);
    EXPECT_EQ((TMulDiv{100, 500}.Reduced()), (TMulDiv{1, 5}));
    // 150/500 keeps its form although 50 divides both numbers; in the pairs that do shrink, one
    // number divides the other.
    EXPECT_EQ((TMulDiv{150, 500}.Reduced()), (TMulDiv{150, 500}));
    EXPECT_EQ((TMulDiv{10, 5}.Reduced()), (TMulDiv{2, 1}));

    TcdDiagram d(nullptr, "Default");
    d.Init();
    EXPECT_EQ(d.ieX(52), 10);
    EXPECT_EQ(d.ieX(53), 11);
    EXPECT_EQ(d.eiX(11), 55);
    // 15 lies midway between two grid steps and goes down to 10. Negative values do not mirror
    // positive ones: 16 gives 20, but -16 gives -10.
    EXPECT_EQ(d.SnapToGridX(15), 10);
    EXPECT_EQ(d.SnapToGridX(16), 20);
    EXPECT_EQ(d.SnapToGridX(-16), -10);
    struct {
        int32_t percentage;
        TMulDiv scale;
    } cases[] = {{100, {1, 5}}, {50, {1, 10}}, {150, {150, 500}}, {200, {200, 500}}};
    // The percentage stands over 500 before it is reduced: 50/500 becomes 1/10, while 200/500
    // stays.
    for (auto c : cases) {
        d.SetScalePercentage(c.percentage);
        EXPECT_EQ(d.ScaleMD(), c.scale) << c.percentage;
        EXPECT_EQ(d.ScalePercentage(), c.percentage);
    }
    d.SetScalePercentagePrint(100);
    EXPECT_EQ(d.ScaleMDPrint(), (TMulDiv{1, 1}));
    d.SetScalePercentagePrint(75);
    EXPECT_EQ(d.ScaleMDPrint(), (TMulDiv{75, 100}));
    EXPECT_EQ(d.ScalePercentagePrint(), 75);
}

TEST_F(StyleAndCanvas, PositionsAddTheScrollOffsetAfterSnapping) {
    TcdScrollBox box;
    box.resize(400, 300);
    auto* d = new TcdDiagram(&box, "Default");
    d->Init();
    box.SetScrollPosition({7, 0});
    // The numbers below all build on these 7 pixels, which are 7 * 5 = 35 internal units, so the
    // test stops if the box did not take the position.
    ASSERT_EQ(box.ScrollPosition().x(), 7);
    d->SetSnapToGrid(false);
    EXPECT_EQ(d->eiXPos(0), 35);
    d->SetSnapToGrid(true);
    // 35 is no multiple of the grid step 10, so the scroll offset itself is not snapped.
    EXPECT_EQ(d->eiXPos(0), 35);
    EXPECT_EQ(d->eiXPos(3), 45); // 15 snaps to 10, then the 35 of the scroll position
    EXPECT_EQ(d->ieXPos(100), 20 - 7);
}

TEST_F(StyleAndCanvas, MeasuringNeedsNoCanvasAndAssigningOneResetsTheFontHeight) {
    TcdDiagram d(nullptr, "Default");
    d.Init();
    TcdScaleCanvas& c = d.ScaleCanvas();
    c.SetCanvas(nullptr);
    c.SetFont_Height(-110);
    const int32_t tall = c.TextHeight("X");
    c.SetFont_Height(-55);
    const int32_t normal = c.TextHeight("X");
    EXPECT_GT(tall, normal);
    EXPECT_GT(c.TextWidth("wide text"), c.TextWidth("w"));
    c.SetFont_Height(-110);
    QImage image(50, 50, QImage::Format_RGB32);
    QPainter p(&image);
    c.SetCanvas(&p);
    // -11 is -55 at the scale 1/5; the -110 set before would have given -22.
    EXPECT_EQ(c.Font_Height(), -11);
    // The painter is destroyed before the diagram, so the canvas must let go of it first.
    c.SetCanvas(nullptr);
}

TEST_F(StyleAndCanvas, DrawingConvertsACopyAndGradientsRunChannelByChannel) {
    TcdDiagram d(nullptr, "Default");
    d.Init();
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    TcdScaleCanvas& c = d.ScaleCanvas();
    c.SetCanvas(&p);
    const std::vector<QPoint> points{{0, 0}, {100, 0}, {100, 100}};
    c.SetBrush_Color(clBlack);
    c.SetBrush_Style(bsSolid);
    c.Polygon(points);
    EXPECT_EQ(points[1], QPoint(100, 0)); // the caller's points stay in internal units
    // a gradient one device pixel wide draws one line in the start colour
    c.FillRect_Gradient({150, 0, 155, 100}, 0x0000FF, 0xFF0000, gdHorizontal);
    EXPECT_EQ(c.Pen_Color(), 0x0000FF);
    // At 1/5 this covers the pixels from 0 to 10 across and from 30 to 35 down, clear of the
    // triangle, whose corners fall on (0,0), (20,0) and (20,20).
    c.FillRect_Gradient({0, 150, 50, 175}, 0x000000, 0x0000FF, gdHorizontal);
    // Painting has to be finished before the pixels are read.
    p.end();
    EXPECT_EQ(image.pixelColor(30, 10), QColor(255, 0, 0)); // $0000FF is red
    EXPECT_EQ(image.pixelColor(19, 2), QColor(0, 0, 0));    // inside the triangle
    EXPECT_EQ(image.pixelColor(0, 31), QColor(0, 0, 0));    // the gradient starts black
    EXPECT_GT(image.pixelColor(9, 31).red(), 200);          // and ends near red
    c.SetCanvas(nullptr);
    std::array<QPoint, 25> rr;
    // The corner insets show in the results: (94, 2) is 100 - 6 and 2, (98, 44) is 100 - 2 and 50
    // - 6. The last point repeats the first and closes the outline.
    TcdScaleCanvas::DeriveRoundRectPoints(rr, 0, 0, 100, 50, 10, 6, 2, 20);
    EXPECT_EQ(rr[0], QPoint(0, 10));
    EXPECT_EQ(rr[7], QPoint(94, 2));
    EXPECT_EQ(rr[13], QPoint(98, 44));
    EXPECT_EQ(rr[24], rr[0]);
}

TEST_F(StyleAndCanvas, PaintingExternallyWithoutAnActiveObjectIsAnInternalError) {
    TcdDiagram d(nullptr, "Default");
    d.SetPaintOnExternal(true);
    try {
        d.ieY(1);
        ADD_FAILURE();
    } catch (const EInternal& e) {
        EXPECT_NE(std::string(e.what()).find("TcdDiagram.ieY"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("No ActiveObject assigned."), std::string::npos);
    }
}

} // namespace
} // namespace vor::test
