/*
 * Renders a diagram onto any painter, and from there into an image or a PNG file. SaveDiagramPng
 * calls DiagramToImage, which sizes the image from the used area and hands its painter to
 * PaintDiagramExternal. The diagram itself is switched into an external painting state for the
 * duration, so it must not be painted elsewhere meanwhile.
 */
#include "diagram/picture.hpp"

#include <QPainter>

#include "core/exceptions.hpp"
#include "diagram/diagram.hpp"
#include "diagram/object.hpp"

namespace vor {

void PaintDiagramExternal(TcdDiagram& aDiagram, QPainter& aPainter, QPoint aOrigin) {
    const QPoint margin = aDiagram.PrintMargin();
    aDiagram.SetPaintOnExternal(true);
    // The print margin serves as the offset that moves aOrigin to (0, 0); the old value is put
    // back on success and on failure.
    aDiagram.SetPrintMargin(-aOrigin);
    try {
        for (TcdObject* o : aDiagram.Components()) {
            if (!o->Printable() || !o->Visible()) continue;
            aPainter.save();
            o->Paint(aPainter);
            aPainter.restore();
        }
    } catch (...) {
        aDiagram.SetPaintOnExternal(false);
        aDiagram.SetPrintMargin(margin);
        aDiagram.SetActiveObject(nullptr);
        throw;
    }
    aDiagram.SetPaintOnExternal(false);
    aDiagram.SetPrintMargin(margin);
    aDiagram.SetActiveObject(nullptr);
}

QImage DiagramToImage(TcdDiagram& aDiagram, int32_t aMargin) {
    TRect used = aDiagram.GetUsedRect(true);
    if (used.IsEmpty()) used = {0, 0, 0, 0};
    const int32_t m = aDiagram.eiX(aMargin);
    const QPoint origin(used.Left - m, used.Top - m);
    // The margin is added in device pixels after scaling: 200 pixels of drawing with a margin of
    // 10 give 220.
    const int32_t w = aDiagram.ieWidth(used.Width()) + 2 * aMargin;
    const int32_t h = aDiagram.ieHeight(used.Height()) + 2 * aMargin;
    // pictures beyond this size are refused rather than allocated
    constexpr int32_t kMaxSide = 32000;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        RaiseUserErrorFmt("The diagram picture would be %d x %d pixels", {w, h});
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintDiagramExternal(aDiagram, painter, origin);
    return image;
}

void SaveDiagramPng(TcdDiagram& aDiagram, const std::string& aFileName, int32_t aMargin) {
    // The image is complete before the file is touched, so a refused size leaves an existing file
    // unchanged.
    const QImage image = DiagramToImage(aDiagram, aMargin);
    if (!image.save(QString::fromStdString(aFileName), "PNG"))
        RaiseUserErrorFmt("Cannot write the picture \"%s\"", {aFileName});
}

} // namespace vor
