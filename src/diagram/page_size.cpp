/*
 * Describes a print job and its paper through Qt's paged devices, picks an ISO A page for a
 * diagram and paints that page behind the drawing. Recalculate drives the choice: it reads the
 * used area and the print scale, lets ChoosePage take a candidate, compares the result with the
 * printer's margins and repeats with a larger demand while the drawing does not fit. TcdPageSize
 * then takes its bounds and colours from that stored result. A print job runs from BeginDoc to
 * EndDoc, and Painter is valid only in between.
 */
#include "diagram/page_size.hpp"

#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QScreen>
#include <algorithm>

#include "core/exceptions.hpp"
#include "diagram/diagram.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/style.hpp"

namespace vor {

// ---- the printer

TcdPrinter::~TcdPrinter() {
    // a printer that goes is no longer the one the diagrams print on
    if (DiagramPrinter() == this) SetDiagramPrinter(nullptr);
}

// A painter that could not start is dropped before the error is raised, so Printing() stays false
// and a later BeginDoc starts afresh.
QPainter& TcdPrinter::BeginDoc() {
    fPainter = std::make_unique<QPainter>();
    if (!fPainter->begin(&Device())) {
        fPainter.reset();
        RaiseUserError("The printer cannot start a print job");
    }
    return *fPainter;
}

QPainter& TcdPrinter::Painter() {
    if (!Printing()) RaiseInternalError("TcdPrinter.Painter", "No print job is running.");
    return *fPainter;
}

// The page is advanced on the device, not on the painter: the job's painter stays active and goes
// on drawing on the new page.
void TcdPrinter::NewPage() {
    Device().newPage();
}

// Does nothing when no job runs, so it can be called twice or from a destructor.
void TcdPrinter::EndDoc() {
    if (fPainter) fPainter->end();
    fPainter.reset();
}

// The two settings are not undone together: when the size is refused the orientation stays
// untouched, but when only the orientation is refused the new size remains.
bool TcdPrinter::SetPaper(QPageSize::PageSizeId aPaper, QPageLayout::Orientation aOrientation) {
    QPagedPaintDevice& device = Device();
    if (!device.setPageSize(QPageSize(aPaper))) return false;
    return device.setPageOrientation(aOrientation);
}

QPageSize::PageSizeId TcdPrinter::Paper() {
    return Device().pageLayout().pageSize().id();
}

QPageLayout::Orientation TcdPrinter::Orientation() {
    return Device().pageLayout().orientation();
}

// The distance between the corners of the printable and the full paper rectangle. Both axes are
// worked out at the horizontal resolution.
QPoint TcdPrinter::PhysicalOffset() {
    QPagedPaintDevice& device = Device();
    const int resolution = device.logicalDpiX();
    const QPageLayout layout = device.pageLayout();
    return layout.paintRectPixels(resolution).topLeft() - layout.fullRectPixels(resolution).topLeft();
}

int32_t TcdPrinter::HorzRes() {
    return Device().width();
}
int32_t TcdPrinter::VertRes() {
    return Device().height();
}
int32_t TcdPrinter::LogPixelsX() {
    return Device().logicalDpiX();
}
int32_t TcdPrinter::LogPixelsY() {
    return Device().logicalDpiY();
}

TcdPdfPrinter::TcdPdfPrinter(const std::string& aFileName, int32_t aResolution)
    : fWriter(std::make_unique<QPdfWriter>(QString::fromStdString(aFileName))) {
    // With zero margins the printable area is the whole paper, so PhysicalOffset gives (0, 0).
    fWriter->setResolution(aResolution);
    fWriter->setPageSize(QPageSize(QPageSize::A4));
    fWriter->setPageMargins(QMarginsF(0, 0, 0, 0));
}

TcdPdfPrinter::~TcdPdfPrinter() {
    // The job must end here, while the writer still exists. The base class holds the painter and
    // is destroyed after fWriter, so the painter would otherwise outlive its device.
    EndDoc();
}

QPagedPaintDevice& TcdPdfPrinter::Device() {
    return *fWriter;
}

void TcdPdfPrinter::SetJobTitle(const std::string& aTitle) {
    fTitle = aTitle;
    fWriter->setTitle(QString::fromStdString(aTitle));
}

namespace {
TcdPrinter* gDiagramPrinter = nullptr;
}

TcdPrinter* DiagramPrinter() noexcept {
    return gDiagramPrinter;
}

void SetDiagramPrinter(TcdPrinter* aPrinter) noexcept {
    gDiagramPrinter = aPrinter;
}

int32_t ScreenPixelsPerInch() {
    // Only a GUI application has screens; with a console application, or with none at all, the
    // cast gives null and 96 is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return std::max(1, RoundEven(screen->logicalDotsPerInchY()));
    return 96;
}

// ---- the page

bool TcPageSize::ChoosePage(const TRect& aUsed, QPoint aExtra) {
    const int32_t ppi = ScreenPixelsPerInch();
    const TMulDiv s100 = fDiagram.ScaleMD100(), sPrint = fDiagram.ScaleMDPrint();
    // A4 in inches becomes screen pixels and then internal units. At 96 pixels per inch it is 793
    // x 1122 before scaling.
    int32_t w = MulDiv(RoundEven(ppi * 8.26), s100.D, s100.M);
    int32_t h = MulDiv(RoundEven(ppi * 11.69), s100.D, s100.M);
    // Dividing by the print scale makes the page hold more when printing is reduced: with M/D at
    // 1/2, a width of 793 becomes 1586 internal units.
    w = MulDiv(w, sPrint.D, sPrint.M);
    h = MulDiv(h, sPrint.D, sPrint.M);
    int32_t i = 4;
    bool landscape = false;
    // the candidates A4, A4 L, A3, A3 L, … A0 L; only a larger page than the
    // one chosen so far is taken
    for (;;) {
        // A lower number is a larger page, and landscape counts as larger than portrait of the
        // same number. This keeps a repeated call from choosing the same page again.
        const bool larger = i < fAsize || (i == fAsize && !fLandscape && landscape);
        if (aUsed.Right <= w - aExtra.x() && aUsed.Bottom <= h - aExtra.y() && larger) {
            fWidth = w;
            fHeight = h;
            fAsize = i;
            fLandscape = landscape;
            fText = "A" + std::to_string(i) + (h < w ? " L" : "");
            return true;
        }
        if (w < h) {
            std::swap(w, h);
            landscape = true;
        } else {
            // Doubling the short side of a landscape page gives the next size in portrait: A4 L of
            // 1122 x 793 turns into A3 of 1122 x 1586.
            h = 2 * h;
            --i;
            landscape = false;
        }
        // Even A0 L was too small or not larger; the page fields keep their earlier values.
        if (i < 0) return false;
    }
}

void TcPageSize::Recalculate() {
    const int32_t oldWidth = fWidth, oldHeight = fHeight;
    const TRect oldArea = fPrintArea;
    // 5 lies beyond A4, so the first candidate that fits is accepted. The early return below has
    // to put the last choice back.
    fAsize = 5;
    fLandscape = false;
    const TRect used = fDiagram.GetUsedRect(false);
    const int32_t scalePrint = fDiagram.ScalePercentagePrint();
    // Only the right and bottom edges count, because the page starts at (0, 0). A change of
    // printer is not seen by this test; Invalidate forces a full run.
    if (used.Right == fLastRequiredRect.Right && used.Bottom == fLastRequiredRect.Bottom &&
        scalePrint == fLastScalePercentagePrint) {
        // nothing moved: the page chosen last stands
        fAsize = fLastAsize;
        fLandscape = fLastLandscape;
        return;
    }
    fLastRequiredRect = used;
    fLastScalePercentagePrint = scalePrint;
    QPoint extra(0, 0);
    bool changed = false;
    int32_t w = fWidth, h = fHeight;
    TcdPrinter* printer = DiagramPrinter();
    const int32_t ppi = ScreenPixelsPerInch();
    const TMulDiv s100 = fDiagram.ScaleMD100(), sPrint = fDiagram.ScaleMDPrint();
    // ten candidates at most: a page that gives no larger choice ends the search
    for (int round = 0; round < 10; ++round) {
        const bool chosen = ChoosePage(used, extra);
        changed = fDiagram.ChangePrinterPaperToPageSize(scalePrint);
        int32_t l = 0, t = 0, r = fWidth, b = fHeight;
        if (printer) {
            const QPoint off = printer->PhysicalOffset();
            fPrintMargin = off;
            // The lower bound of 1 keeps the conversion from dividing by zero when a device
            // reports no resolution.
            const int32_t px = std::max(1, printer->LogPixelsX()), py = std::max(1, printer->LogPixelsY());
            auto convert = [&](int32_t aValue, int32_t aPrinterPpi) {
                // Printer pixels become screen pixels first: 100 at 600 per inch are 16 at 96 per
                // inch. The two scales then lead to internal units, as for the page itself.
                const int32_t screen = RoundEven(static_cast<double>(aValue) * ppi / aPrinterPpi);
                return MulDiv(MulDiv(screen, s100.D, s100.M), sPrint.D, sPrint.M);
            };
            l = convert(off.x(), px);
            t = convert(off.y(), py);
            r = convert(printer->HorzRes(), px);
            b = convert(printer->VertRes(), py);
        } else {
            fPrintMargin = {0, 0};
        }
        if (!changed) {
            r = fWidth - 2 * l;
            b = fHeight - 2 * t;
        }
        w = r - l;
        h = b - t;
        // Only an axis on which the drawing does not fit asks for more. With a page width of 793,
        // w of 750 and a used width of 770, extra is 43, and the next round needs a larger page at
        // least 813 wide.
        extra = QPoint(w < used.Right ? fWidth - w : 0, h < used.Bottom ? fHeight - h : 0);
        if (!changed || extra == QPoint(0, 0) || !chosen) break;
    }
    if (changed)
        fRequiredScalePercentagePrint = scalePrint;
    else if (w > 0 && h > 0 && used.Right > 0 && used.Bottom > 0)
        fRequiredScalePercentagePrint = RoundEven(
            100 * std::min(static_cast<double>(used.Right) / w, static_cast<double>(used.Bottom) / h));
    // The area stays at least one unit inside the page on both axes, also without a printer.
    w = std::min(w, fWidth - 1);
    h = std::min(h, fHeight - 1);
    fPrintArea = {0, 0, w, h};
    fLastAsize = fAsize;
    fLastLandscape = fLandscape;
    // A redraw is forced only when the page or its printable area really differs from before this
    // call.
    if (fWidth != oldWidth || fHeight != oldHeight || !(fPrintArea == oldArea)) fDiagram.ForceRedraw();
}

// ---- the page element

TcdPageSize::TcdPageSize(TcdDiagram* aDiagram) : TcdObject(aDiagram, ooUpperLeft) {
    SetClickable(false);
    // PaintDiagramExternal skips elements that are not printable, so the page does not appear in
    // pictures.
    SetPrintable(false);
}

TcdPageSize::~TcdPageSize() {
    fDiagram->PageObjectFreed(this);
}

void TcdPageSize::DeriveGeometry() {
    const TcPageSize& page = fDiagram->PageSize();
    SetIntBounds(0, 0, page.Width(), page.Height());
}

void TcdPageSize::PaintOnCanvas(QPainter* aCanvas) {
    const TcPageSize& page = fDiagram->PageSize();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    // This must come before the font calls, because SetCanvas puts the font height back to -11.
    c.SetCanvas(aCanvas);
    c.SetPen_Color(clBlack);
    c.SetPen_Style(psDot);
    c.SetPen_Width(1);
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(0xC0C0C0); // silver
    c.Rectangle(0, 0, fIntWidth, fIntHeight);
    // The printable area is painted over the silver page, leaving silver only at the right and
    // bottom, as the area starts at (0, 0). It takes the scroll box's background colour where
    // there is one.
    c.SetBrush_Color(fScrollbox ? FromQColor(fScrollbox->viewport()->palette().color(QPalette::Base))
                                : clWhite);
    c.Rectangle(page.PrintArea());
    // With a clear brush TextOut paints no box behind the page name.
    c.SetBrush_Style(bsClear);
    c.SetFont_Name(fDiagram->Style().TextFontName());
    c.SetFont_Height(fDiagram->Style().TextFontHeight());
    c.SetFont_Style(0);
    c.SetFont_Color(0x808080); // gray
    const int32_t margin = fDiagram->Style().ScaleMargin();
    c.TextOut(fIntWidth - c.TextWidth(page.Text()) - margin, fIntHeight - c.TextHeight(page.Text()) - margin,
              page.Text());
}

} // namespace vor
