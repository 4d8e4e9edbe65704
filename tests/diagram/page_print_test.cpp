// The page a diagram picks, printing into a PDF file (read back with pdfinfo
// and pdftotext) and the picture exports: the PNG and the Windows metafile of
// one diagram, the metafile read back by wmf2svg and compared with the PNG's
// pixels. A test whose reading tool is not installed is skipped.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <cstdio>
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "diagram/page_size.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/wmf_writer.hpp"
#include "diagram_fixture.hpp"

namespace vor::test {
namespace {

std::string Shell(const std::string& aCommand) {
    std::string out;
    FILE* pipe = popen((aCommand + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

bool HasTool(const char* aName) {
    return Shell(std::string("command -v ") + aName).find(aName) != std::string::npos;
}

std::string OutFile(const std::string& aName) {
    QDir().mkpath(DIAGRAM_SCREENSHOT_DIR);
    return std::string(DIAGRAM_SCREENSHOT_DIR) + "/" + aName;
}

class PagePrint : public DiagramTest {
protected:
    void SetUp() override {
        DiagramTest::SetUp();
        d = std::make_unique<TcdSampleDiagram>(nullptr, "Default");
        d->Init();
    }
    void TearDown() override { SetDiagramPrinter(nullptr); }
    //! A plane at internal (aLeft, aTop) of the size, added as one change.
    TcdPlane* Plane(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight, TColor aFill = 0xC0FFC0) {
        d->BeginChange();
        auto* plane = new TcdPlane(d.get());
        plane->SetFillColor(aFill);
        plane->SetIntBounds(aLeft, aTop, aWidth, aHeight);
        d->EndChange();
        return plane;
    }
    std::unique_ptr<TcdSampleDiagram> d;
};

TEST_F(PagePrint, TheSmallestAPageThatHoldsTheDrawingIsChosenAtThePrintScale) {
    // A4 portrait at 96 pixels an inch is 3965 x 5610 internal units at 1/5
    TcdPlane* plane = Plane(100, 100, 400, 400);
    EXPECT_EQ(d->PageSize().Text(), "A4");
    EXPECT_EQ(d->PageSize().Asize(), 4);
    EXPECT_FALSE(d->PageSize().Landscape());
    EXPECT_EQ(d->PageSize().Width(), 3965);
    EXPECT_EQ(d->PageSize().Height(), 5610);
    d->BeginChange();
    plane->SetIntBounds(100, 100, 4500, 400); // wider than A4 portrait
    d->EndChange();
    EXPECT_EQ(d->PageSize().Text(), "A4 L");
    EXPECT_TRUE(d->PageSize().Landscape());
    // the page zoom enlarges the drawing on paper: the page grows with it
    d->BeginChange();
    plane->SetIntBounds(100, 100, 1900, 400);
    d->EndChange();
    const std::vector<std::pair<int32_t, std::string>> zooms{
        {100, "A4"}, {150, "A4"}, {200, "A4 L"}, {300, "A3 L"}};
    for (const auto& [zoom, page] : zooms) {
        d->SetScalePercentagePrint(zoom);
        EXPECT_EQ(d->PageSize().Text(), page) << zoom << " %";
    }
    // nothing up to A0 landscape holds it: the page stays, no size is chosen
    d->BeginChange();
    plane->SetIntBounds(100, 100, 90000000, 400);
    d->EndChange();
    EXPECT_EQ(d->PageSize().Text(), "A3 L");
    EXPECT_EQ(d->PageSize().Asize(), 5);
    // a recalculation with nothing changed keeps the page it chose
    d->SetScalePercentagePrint(100);
    d->BeginChange();
    plane->SetIntBounds(100, 100, 400, 400);
    d->EndChange();
    d->BeginChange();
    d->EndChange();
    EXPECT_EQ(d->PageSize().Asize(), 4);
}

TEST_F(PagePrint, ThePageElementLiesBeneathAndIsNeitherPrintedNorClicked) {
    TcdScrollBox box;
    box.resize(400, 300);
    auto shown = std::make_unique<TcdSampleDiagram>(&box, "Default");
    shown->Init();
    shown->SetShowPage(true);
    ASSERT_NE(shown->PageObject(), nullptr);
    shown->AddBox(40, 40);
    EXPECT_EQ(shown->Components().front(), shown->PageObject());
    EXPECT_EQ(shown->ZOrder().front(), shown->PageObject());
    EXPECT_FALSE(shown->PageObject()->Printable());
    EXPECT_EQ(shown->PageObject()->IntWidth(), shown->PageSize().Width());
    // a fresh diagram gets its page back; the used area ignores it
    shown->NewDiagram();
    EXPECT_NE(shown->PageObject(), nullptr);
    EXPECT_TRUE(shown->GetUsedRect(false).IsEmpty());
    shown->SetShowPage(false);
    EXPECT_EQ(shown->PageObject(), nullptr);
}

TEST_F(PagePrint, PrintingWritesThePageTheDiagramChoseIntoThePdf) {
    if (!HasTool("pdfinfo") || !HasTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
    auto* text = new TcdText(d.get());
    text->SetText("Printed words");
    d->Add(text);
    text->SetIntBounds(200, 200, text->IntWidth(), text->IntHeight());
    Plane(100, 600, 400, 400);
    const std::string a4 = OutFile("print_a4.pdf");
    {
        TcdPdfPrinter printer(a4);
        SetDiagramPrinter(&printer);
        d->PageSize().Invalidate();
        d->BeginChange();
        d->EndChange();
        std::vector<int32_t> progress;
        d->OnPrintProgress = [&](TcdDiagram&, int32_t aCount, int32_t aDone) {
            EXPECT_EQ(aCount, 2);
            progress.push_back(aDone);
        };
        d->Print("");
        EXPECT_EQ(printer.JobTitle(), "Untitled diagram");
        EXPECT_EQ(progress, (std::vector<int32_t>{0, 1, 2, 2}));
        d->OnPrintProgress = nullptr;
        EXPECT_EQ(d->ScalePercentage(), 100); // the scales are back
        EXPECT_EQ(d->ScalePercentagePrint(), 100);
        SetDiagramPrinter(nullptr);
    }
    const std::string info = Shell("pdfinfo '" + a4 + "'");
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Untitled diagram"), std::string::npos) << info;
    EXPECT_NE(Shell("pdftotext '" + a4 + "' -").find("Printed words"), std::string::npos);

    // a drawing wider than A4 and A3 portrait goes on A3 landscape, with its title
    Plane(100, 100, 7500, 400);
    const std::string a3 = OutFile("print_a3_landscape.pdf");
    {
        TcdPdfPrinter printer(a3);
        SetDiagramPrinter(&printer);
        d->PageSize().Invalidate();
        d->BeginChange();
        d->EndChange();
        EXPECT_EQ(d->PageSize().Text(), "A3 L");
        d->Print("Wide diagram");
        SetDiagramPrinter(nullptr);
    }
    const std::string wide = Shell("pdfinfo '" + a3 + "'");
    EXPECT_NE(wide.find("1191 x 842 pts (A3)"), std::string::npos) << wide;
    EXPECT_NE(wide.find("Wide diagram"), std::string::npos) << wide;
}

TEST_F(PagePrint, PrintingWithoutAPrinterIsRefusedAndTheScalesStay) {
    Plane(100, 100, 400, 400);
    d->SetScalePercentage(80);
    try {
        d->Print("x");
        FAIL() << "printed without a printer";
    } catch (const EUser& e) {
        EXPECT_STREQ(e.what(), "No printer is installed.");
    }
    EXPECT_EQ(d->ScalePercentage(), 80);
    EXPECT_FALSE(d->ChangePrinterPaperToPageSize(100));
}

struct TSvgRect {
    double X, Y, W, H;
    std::string Fill;
};

//! The rectangles of wmf2svg's picture with their fill colours.
std::vector<TSvgRect> SvgRects(const std::string& aSvg) {
    std::vector<TSvgRect> rects;
    const QRegularExpression rect(
        R"re(<rect x="([-\d.]+)" y="([-\d.]+)" width="([-\d.]+)" height="([-\d.]+)"\s*style="[^"]*\bfill:([#\w]+))re");
    auto it = rect.globalMatch(QString::fromStdString(aSvg));
    while (it.hasNext()) {
        const auto m = it.next();
        rects.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), m.captured(5).toStdString()});
    }
    return rects;
}

TEST_F(PagePrint, ThePngAndTheMetafileOfADiagramAgreeAtKnownPoints) {
    Plane(100, 100, 400, 400, 0xC0FFC0); // device 20..100 at 100 %
    Plane(700, 300, 500, 200, 0x0000FF); // red, device 140..240 x 60..100
    auto* text = new TcdText(d.get());
    text->SetText("Metafile");
    d->Add(text);
    text->SetIntBounds(100, 700, text->IntWidth(), text->IntHeight());
    const std::string png = OutFile("export.png"), wmf = OutFile("export.wmf");
    d->SetScalePercentage(80);
    d->ExportToPng(png, 100);
    d->ExportToWMF(wmf, 100);
    EXPECT_EQ(d->ScalePercentage(), 80);
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    // the margin left of and above the drawing is repeated right of and below
    // it (text is measured at the scale of the picture)
    d->SetScalePercentage(100);
    const TRect used = d->GetUsedRect(true);
    EXPECT_EQ(image.width(), 20 + MulDiv(used.Right, 1, 5) + 1);
    EXPECT_EQ(image.height(), 20 + MulDiv(used.Bottom, 1, 5) + 1);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::black)); // the green plane's corner
    EXPECT_EQ(image.pixelColor(60, 60), QColor(0xC0, 0xFF, 0xC0));
    EXPECT_EQ(image.pixelColor(190, 80), QColor(0xFF, 0, 0));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));

    if (!HasTool("wmf2svg")) GTEST_SKIP() << "libwmf-bin is not installed";
    const std::string svgFile = OutFile("export.svg");
    Shell("wmf2svg -o '" + svgFile + "' '" + wmf + "'");
    QFile file(QString::fromStdString(svgFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << Shell("wmf2svg '" + wmf + "'");
    const std::string svg = file.readAll().toStdString();
    const auto rects = SvgRects(svg);
    ASSERT_EQ(rects.size(), 2u) << svg;
    // wmf2svg fits the drawing's extent into the picture: the green plane
    // (20..100 in the PNG) gives the scale, and the red plane must land where
    // the PNG has it (140..240 x 60..100)
    const TSvgRect& green = rects[0];
    const TSvgRect& red = rects[1];
    EXPECT_EQ(red.Fill, "red");
    const double sx = green.W / 80, sy = green.H / 80;
    EXPECT_NEAR(green.X + (140 - 20) * sx, red.X, 1.5);
    EXPECT_NEAR(green.Y + (60 - 20) * sy, red.Y, 1.5);
    EXPECT_NEAR(100 * sx, red.W, 1.5);
    EXPECT_NEAR(40 * sy, red.H, 1.5);
    EXPECT_NE(svg.find("Metafile"), std::string::npos) << svg;
}

TEST_F(PagePrint, AMetafileLargerThanItsCoordinatesCanHoldIsRefused) {
    EXPECT_THROW(TcWmfPaintDevice(40000, 10), EUser);
    TcWmfPaintDevice picture(10, 10);
    {
        QPainter painter(&picture);
        painter.drawLine(0, 0, 9, 9);
    }
    const std::string bytes = picture.Bytes();
    // the placeable header's key, then the end record
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));
    EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("\x03\0\0\0\0\0", 6));
}

} // namespace
} // namespace vor::test
