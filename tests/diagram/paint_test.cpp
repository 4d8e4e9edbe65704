// Painting: the same diagram on screen at 50 %, 100 % and 200 % and into a
// PNG, checked at known pixels (a plane's fill, a line, an arrow's tip).
// The pictures are written to the build folder (screenshots/).
#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "diagram/line_texts.hpp"
#include "diagram/picture.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "diagram_fixture.hpp"

namespace vor::test {
namespace {

constexpr TColor kPlaneFill = 0x00C0FFC0; // R C0, G FF, B C0
const QColor kPlaneQt(0xC0, 0xFF, 0xC0);

class Paint : public DiagramTest {
protected:
    void SetUp() override {
        DiagramTest::SetUp();
        QDir().mkpath(DIAGRAM_SCREENSHOT_DIR);
        box = std::make_unique<TcdScrollBox>();
        box->resize(900, 700);
        d = new TcdSampleDiagram(box.get(), "Default");
        d->Init();
        plane = new TcdPlane(d);
        plane->SetFillColor(kPlaneFill);
        d->Add(plane, 20, 20, false); // internal 100..500
        hidden = new TcdPlane(d);
        hidden->SetFillColor(0x000000FF); // red, left out of pictures
        hidden->SetPrintable(false);
        d->Add(hidden, 20, 240, false); // internal 100..500 x 1200..1600
        a = d->AddBox(150, 150);        // internal 750..1250 x 750..1000
        b = d->AddBox(350, 150);        // internal 1750..2250
        line = d->Connect(a, b, ltStraightLine, octNone, octArrow);
        auto* text = new TcdText(d);
        text->SetText("A free text");
        d->Add(text, 150, 300, false);
        line->SetCommentStr("comment");
        line->SplitLinePart(line->Parts()[0], 400, 400); // a bend below the boxes
        line->RemoveConnectors();
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    }
    QImage Screen(int32_t aPercentage) {
        d->SetScalePercentage(aPercentage);
        QImage image = box->viewport()->grab().toImage();
        image.save(QString(DIAGRAM_SCREENSHOT_DIR) +
                   QString("/diagram_%1.png").arg(aPercentage, 3, 10, QChar('0')));
        return image;
    }
    std::unique_ptr<TcdScrollBox> box;
    TcdSampleDiagram* d = nullptr;
    TcdPlane *plane = nullptr, *hidden = nullptr;
    TcdBox *a = nullptr, *b = nullptr;
    TcdLine* line = nullptr;
};

// Internal points: in the plane (300, 300); on the line (1500, 875); inside
// the arrow at the to end (1725, 875), whose tip is (1750, 875).
TEST_F(Paint, TheSameDiagramAtThreeScales) {
    struct Case {
        int32_t percentage;
        QPoint plane, onLine, inArrow, outside, hiddenPlane;
    };
    const Case cases[] = {
        {50, {30, 30}, {150, 88}, {173, 88}, {173, 80}, {30, 140}},
        {100, {60, 60}, {300, 175}, {345, 175}, {345, 160}, {60, 280}},
        {200, {120, 120}, {600, 350}, {690, 350}, {690, 320}, {120, 560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        const QImage image = Screen(c.percentage);
        EXPECT_EQ(image.pixelColor(c.plane), kPlaneQt);
        EXPECT_EQ(image.pixelColor(c.onLine), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(c.inArrow), QColor(Qt::black));
        EXPECT_NE(image.pixelColor(c.outside), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(c.hiddenPlane), QColor(Qt::red)); // on screen all planes show
    }
}

TEST_F(Paint, ThePictureLeavesOutPlanesNotToPrintAndConnectors) {
    d->SetScalePercentage(100);
    line->SplitLinePart(line->Parts()[0], 300, 175); // a bend: its connector shows on screen only
    const QImage screen = box->viewport()->grab().toImage();
    EXPECT_EQ(screen.pixelColor(300, 175), QColor(Qt::black));
    const std::string file = std::string(DIAGRAM_SCREENSHOT_DIR) + "/diagram_picture.png";
    SaveDiagramPng(*d, file, 10);
    QImage picture(QString::fromStdString(file));
    ASSERT_FALSE(picture.isNull());
    // the used area starts at the origin (a line's own bounds lie there), so a
    // picture point is the screen point plus the margin
    EXPECT_EQ(picture.pixelColor(70, 70), kPlaneQt);
    EXPECT_EQ(picture.pixelColor(355, 185), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(70, 290), QColor(Qt::white)); // the plane not to print
    // the connector's filled box (7 x 7 around 300, 175) is not in the picture: beside the line it is white
    EXPECT_EQ(screen.pixelColor(302, 173), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(312, 183), QColor(Qt::white));
}

TEST_F(Paint, ASelectedPlaneIsHatchedAndAConnectorOfAReadOnlyDiagramIsNotPainted) {
    d->SetScalePercentage(100);
    d->Selection().Add(plane);
    const QImage selected = box->viewport()->grab().toImage();
    int white = 0;
    for (int x = 40; x < 60; ++x)
        white += selected.pixelColor(x, 50) == QColor(Qt::white);
    EXPECT_GT(white, 0); // the cross hatch lets the background through
    d->Selection().Clear();
    line->SplitLinePart(line->Parts()[0], 300, 175);
    d->SetReadOnly(true);
    box->viewport()->repaint();
    const QImage readOnly = box->viewport()->grab().toImage();
    EXPECT_NE(readOnly.pixelColor(302, 173), QColor(Qt::black));
}

} // namespace
} // namespace vor::test
