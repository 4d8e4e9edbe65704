// Printing a diagram on the diagram printer and exporting it as a Windows
// metafile or a PNG picture: every printable element in component order,
// painted with the external conversions (absolute coordinates at the scale
// of the output).
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>

#include "core/exceptions.hpp"
#include "diagram/diagram.hpp"
#include "diagram/page_size.hpp"
#include "diagram/selection.hpp"
#include "diagram/wmf_writer.hpp"

namespace vor {

namespace {

//! Restores the screen and print scales and the external painting whatever happens.
class TScaleKeeper {
public:
    // Remembers both scales at construction, so it must be created before either is changed.
    // aKeepPrint asks for the print scale to be restored too; Print needs that, the exports never
    // change it.
    explicit TScaleKeeper(TcdDiagram& aDiagram, bool aKeepPrint)
        : fDiagram(aDiagram), fScale(aDiagram.ScalePercentage()),
          fScalePrint(aDiagram.ScalePercentagePrint()), fKeepPrint(aKeepPrint) {}
    ~TScaleKeeper() {
        fDiagram.SetPaintOnExternal(false);
        fDiagram.SetActiveObject(nullptr);
        // A destructor must not let an exception out: during the unwinding of another one that
        // would end the program.
        try {
            if (fKeepPrint && fDiagram.ScalePercentagePrint() != fScalePrint)
                fDiagram.SetScalePercentagePrint(fScalePrint);
            if (fDiagram.ScalePercentage() != fScale) fDiagram.SetScalePercentage(fScale);
        } catch (...) {
            // the scales were valid before: setting them back cannot fail
        }
    }
    TScaleKeeper(const TScaleKeeper&) = delete;
    TScaleKeeper& operator=(const TScaleKeeper&) = delete;

private:
    TcdDiagram& fDiagram;
    int32_t fScale, fScalePrint;
    bool fKeepPrint;
};

} // namespace

bool TcdDiagram::ChangePrinterPaperToPageSize(int32_t aZoomPercentage) {
    (void)aZoomPercentage;
    TcdPrinter* printer = DiagramPrinter();
    const int32_t a = fPageSize->Asize();
    // The index a - 2 below relies on this range: size 3 picks kPapers[1], A3. Other sizes leave
    // the printer as it is, and Print reacts to the false result by recomputing the print scale.
    if (!printer || a < 2 || a > 4) return false;
    static constexpr QPageSize::PageSizeId kPapers[] = {QPageSize::A2, QPageSize::A3, QPageSize::A4};
    printer->SetPaper(kPapers[a - 2],
                      fPageSize->Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    return true;
}

bool TcdDiagram::PageFitsOnPrinter(int32_t aZoomPercentage) {
    TcdPrinter* printer = DiagramPrinter();
    if (!printer) return false;
    // the used area at the printer's resolution, measured without a repaint
    const TMulDiv keep = fScaleMD;
    // Converts the zoom from screen to printer resolution: 600 dots per inch, a zoom of 100 and a
    // screen of 96 give 625 percent.
    const int32_t percentage =
        RoundEven(static_cast<double>(printer->LogPixelsY()) * aZoomPercentage / ScreenPixelsPerInch());
    SetScaleMD({static_cast<int32_t>(static_cast<int64_t>(percentage) * fScaleMD100.M), fScaleMD100.D * 100});
    const TRect used = GetUsedDeviceRect();
    // Assigned directly, not through SetScaleMD, to put the old scale back without side effects.
    // The comparison below uses Right and Bottom, so the empty space before the drawing has to fit
    // as well.
    fScaleMD = keep;
    return used.Right <= printer->HorzRes() && used.Bottom <= printer->VertRes();
}

void TcdDiagram::PaintPrintable(QPainter& aPainter, bool aProgress) {
    const std::vector<TcdObject*> components = Components();
    const int32_t count = static_cast<int32_t>(components.size());
    SetPaintOnExternal(true);
    int32_t visited = 0;
    for (TcdObject* o : components) {
        if (fPrintingAborted) break;
        // Counted before the skip, so progress refers to the whole component list: with five
        // elements and the second hidden, the reports are 1, 3, 4 and 5.
        ++visited;
        if (!o->Printable() || !o->Visible()) continue;
        // Whatever pen, transform or clipping one element sets is undone before the next is
        // painted.
        aPainter.save();
        o->Paint(aPainter);
        aPainter.restore();
        if (aProgress && OnPrintProgress) OnPrintProgress(*this, count, visited);
    }
    SetPaintOnExternal(false);
    SetActiveObject(nullptr);
}

void TcdDiagram::Print(const std::string& aJobTitle) {
    fPrintingAborted = false;
    const int32_t count = static_cast<int32_t>(ComponentCount());
    if (OnPrintProgress) OnPrintProgress(*this, count, 0);
    TcdPrinter* printer = DiagramPrinter();
    if (!printer) RaiseUserError("No printer is installed");
    // Created before the fitting loop, so that both scales return to their old values even when
    // the loop raises an error. The selection cleared below is not brought back.
    TScaleKeeper keeper(*this, true);
    printer->SetJobTitle(aJobTitle.empty() ? "Untitled diagram" : aJobTitle);
    fSelection->Clear();
    int32_t adjustments = 0;
    while (!PageFitsOnPrinter(ScalePercentagePrint())) {
        // Allows six adjustments; the seventh failed fit raises the error, so the loop cannot run
        // forever.
        if (++adjustments > 6)
            RaiseUserError(
                "Unable to print the diagram on the selected paper. Please set the papersize of the "
                "printer manually.");
        SetScalePercentagePrint(fPageSize->RequiredScalePercentagePrint());
        if (!ChangePrinterPaperToPageSize(ScalePercentagePrint()))
            SetScalePercentagePrint(fPageSize->RequiredScalePercentagePrint());
    }
    // From here the diagram's own scale is that of the printer: a print scale of 80 on a 96 dpi
    // screen and a 600 dpi printer becomes 500 percent.
    SetScalePercentage(RoundEven(static_cast<double>(ScalePercentagePrint()) / ScreenPixelsPerInch() *
                                 printer->LogPixelsY()));
    // When a job is already running, the diagram is painted into it, and starting and ending that
    // job stay with the caller.
    const bool ownJob = !printer->Printing();
    QPainter& painter = ownJob ? printer->BeginDoc() : printer->Painter();
    try {
        // the printer's offsets are repeated inside its printable area, as
        // the page's printable area assumes
        painter.save();
        painter.translate(fPageSize->PrintMargin());
        PaintPrintable(painter, true);
        painter.restore();
    } catch (...) {
        // A job begun here is closed before the exception goes on, so the printer is not left in
        // an open document.
        if (ownJob) printer->EndDoc();
        throw;
    }
    // Reports completion even if the last elements were skipped or the printing was aborted.
    if (OnPrintProgress) OnPrintProgress(*this, count, count);
    if (ownJob) printer->EndDoc();
}

namespace {

//! The picture's size: the empty margin left of and above the drawing is
//! repeated right of and below it.
QSize PictureSize(const TcdDiagram& aDiagram) {
    // An empty diagram yields a 1 x 1 picture, never a zero size. A drawing from 10 to 200 across
    // gives a width of 211.
    TRect r = aDiagram.GetUsedDeviceRect();
    if (r.IsEmpty()) r = {0, 0, 0, 0};
    return {r.Left + r.Right + 1, r.Top + r.Bottom + 1};
}

} // namespace

void TcdDiagram::ExportToWMF(const std::string& aFileName, int32_t aScalePercentage) {
    TScaleKeeper keeper(*this, false);
    // The scale must be set before PictureSize, which measures in device pixels at the current
    // scale.
    SetScalePercentage(aScalePercentage);
    const QSize size = PictureSize(*this);
    TcWmfPaintDevice picture(size.width(), size.height());
    fSelection->Clear();
    {
        // The inner block destroys the painter, and so finishes the painting, before the picture
        // is saved.
        QPainter painter(&picture);
        PaintPrintable(painter, false);
    }
    picture.SaveToFile(aFileName);
}

void TcdDiagram::ExportToPng(const std::string& aFileName, int32_t aScalePercentage) {
    TScaleKeeper keeper(*this, false);
    SetScalePercentage(aScalePercentage);
    const QSize size = PictureSize(*this);
    constexpr int32_t kMaxSide = 32000;
    // Checked before the image is allocated: at four bytes per pixel, even the largest accepted
    // picture takes about 4 GB.
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        RaiseUserErrorFmt("The diagram picture would be %d x %d pixels", {size.width(), size.height()});
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the background must be filled before painting.
    image.fill(Qt::white);
    fSelection->Clear();
    {
        QPainter painter(&image);
        PaintPrintable(painter, false);
    }
    if (!image.save(QString::fromStdString(aFileName), "PNG"))
        RaiseUserErrorFmt("Cannot write the picture \"%s\"", {aFileName});
}

} // namespace vor
