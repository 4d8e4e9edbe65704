/*
 * Turns picture bytes into a QImage and shows it zoomed in a scroll area. DecodePicture sends TIFF
 * data through the platform decoder and RasterToImage, and other data through QImageReader; both
 * ways check the pixel count against one limit and report failure through Refuse. The view keeps
 * the unscaled picture in fImage, and its setters end in UpdateView, which works out the zoom and
 * scales afresh from fImage, so repeated zooming does not add up losses.
 */
#include "desktop/picture_view.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QTransform>
#include <cmath>
#include <cstring>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "platform/documents/document_pages.hpp"
#include "platform/documents/raster_image.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

// DecodePicture recognises these refusals by the start of the message, so a change to this text
// must be made there too.
[[noreturn]] void Refuse(const std::string& aReason) {
    throw EUser(Format("The picture cannot be shown (%s).", {aReason}));
}

} // namespace

// Gives a null image when a side is zero or negative. Samples must hold Height rows of RowBytes()
// bytes.
QImage RasterToImage(const TcRasterImage& aImage) {
    if (aImage.Width <= 0 || aImage.Height <= 0) return {};
    const size_t lRowBytes = aImage.RowBytes();
    QImage lResult;
    if (aImage.ColorSpace == TcRasterImage::TColorSpace::csRGB) {
        lResult = QImage(aImage.Width, aImage.Height, QImage::Format_RGB888);
    } else if (aImage.BitsPerComponent == 1) {
        lResult = QImage(aImage.Width, aImage.Height, QImage::Format_Mono);
        // index 0 is the sample 0
        lResult.setColorTable(aImage.MinIsWhite ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                                : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
    } else {
        lResult = QImage(aImage.Width, aImage.Height, QImage::Format_Grayscale8);
    }
    if (lResult.isNull()) Refuse("out of memory");
    for (int y = 0; y < aImage.Height; ++y) {
        const uint8_t* lRow = aImage.Samples.data() + static_cast<size_t>(y) * lRowBytes;
        // Rows are copied one by one because QImage pads scan lines to 4 bytes: 5 RGB pixels take
        // 15 bytes in a 16 byte line.
        std::memcpy(lResult.scanLine(y), lRow, lRowBytes);
        // Grayscale8 has no colour table to swap as the one bit format does, so the samples
        // themselves are inverted: 0 becomes 255, white.
        if (aImage.BitsPerComponent == 8 && aImage.ColorSpace == TcRasterImage::TColorSpace::csGray &&
            aImage.MinIsWhite)
            for (size_t x = 0; x < lRowBytes; ++x)
                lResult.scanLine(y)[x] = static_cast<uchar>(255 - lRow[x]);
    }
    // Dots per inch to dots per metre: 300 / 0.0254 gives 11811 after truncation.
    lResult.setDotsPerMeterX(static_cast<int>(aImage.XDpi / 0.0254));
    lResult.setDotsPerMeterY(static_cast<int>(aImage.YDpi / 0.0254));
    return lResult;
}

QImage DecodePicture(const std::string& aData, const std::string& aFormat) {
    const std::string lFormat = UpperCase(Trim(aFormat));
    if (aData.empty()) Refuse("no data");
    if (lFormat == "TIF" || lFormat == "TIFF") {
        try {
            const TcRasterImage lRaster = DecodePageImage(lFormat, aData);
            // The product is taken in 64 bits, as 70000 x 70000 would already overflow 32.
            if (uint64_t(lRaster.Width) * uint64_t(lRaster.Height) > kMaxDecodedColourPixels)
                Refuse(Format("%d x %d pixels is too large", {lRaster.Width, lRaster.Height}));
            return RasterToImage(lRaster);
        } catch (const EUser& e) {
            // Refuse inside the try block lands here as well; its message passes unchanged, while
            // the decoder's own reason gets wrapped once.
            if (StartsText("The picture cannot be shown", e.Message())) throw;
            Refuse(e.Message());
        }
    }
    // fromRawData does not copy, so aData has to outlive the buffer and the reader, which are
    // local to this call.
    QByteArray lBytes = QByteArray::fromRawData(aData.data(), static_cast<qsizetype>(aData.size()));
    QBuffer lBuffer(&lBytes);
    lBuffer.open(QIODevice::ReadOnly);
    const QByteArray lHint =
        lFormat == "JPG" ? QByteArray("jpeg") : QByteArray::fromStdString(LowerCase(lFormat));
    QImageReader lReader(&lBuffer, lHint);
    // The decoder is chosen from the bytes, so a wrong format name does not by itself make the
    // picture fail.
    lReader.setDecideFormatFromContent(true);
    // The size is asked for before read() so that an oversized picture is refused without decoding
    // its pixels. A picture whose size cannot be determined is refused too.
    const QSize lSize = lReader.size();
    if (!lSize.isValid()) Refuse(lReader.errorString().toStdString());
    if (uint64_t(lSize.width()) * uint64_t(lSize.height()) > kMaxDecodedColourPixels)
        Refuse(Format("%d x %d pixels is too large", {lSize.width(), lSize.height()}));
    QImage lImage;
    if (!lReader.read(&lImage) || lImage.isNull()) Refuse(lReader.errorString().toStdString());
    return lImage;
}

// A missing picture gives false, but one that is found and cannot be decoded raises EUser; aImage
// is then still unchanged, because it is assigned after decoding.
bool LoadImageFromConfig(TcBaseSession& aSession, const std::string& aName, QImage& aImage) {
    if (aName.empty() || !aSession.Initialized()) return false;
    std::string lType;
    std::unique_ptr<TStream> lStream = aSession.GetConfigData(aName, lType);
    if (!lStream) return false;
    std::string lBytes(static_cast<size_t>(lStream->Size()), '\0');
    lStream->SetPosition(0);
    lStream->ReadBuffer(lBytes.data(), lBytes.size());
    aImage = DecodePicture(lBytes, lType);
    return true;
}

// ------------------------------------------------------------------ TcPictureView

TcPictureView::TcPictureView(QWidget* aParent) : QScrollArea(aParent), fLabel(new QLabel) {
    fLabel->setObjectName("Picture");
    fLabel->setAlignment(Qt::AlignCenter);
    setWidget(fLabel);
    setAlignment(Qt::AlignCenter);
    // UpdateView sizes the label itself; a resizable widget would be stretched to the viewport
    // instead.
    setWidgetResizable(false);
}

void TcPictureView::SetImage(const QImage& aImage) {
    fImage = aImage;
    UpdateView();
}

// Switching to zmPercentage keeps the zoom last worked out by a fit mode as the starting value.
void TcPictureView::SetZoomMode(TZoomMode aMode) {
    fZoomMode = aMode;
    UpdateView();
}

void TcPictureView::SetZoom(double aPercentage) {
    // Zero and negative percentages are ignored and leave the mode as it was.
    if (aPercentage <= 0) return;
    fZoomMode = TZoomMode::zmPercentage;
    fZoom = aPercentage;
    UpdateView();
}

void TcPictureView::Rotate(int aDegrees) {
    if (fImage.isNull()) return;
    // The turned picture replaces fImage, so turns add up (90 twice gives 180) and Image() returns
    // the turned one.
    fImage = fImage.transformed(QTransform().rotate(aDegrees));
    UpdateView();
}

void TcPictureView::SetCentered(bool aValue) {
    setAlignment(aValue ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

QSize TcPictureView::ShownSize() const {
    return fLabel->pixmap().isNull() ? QSize() : fLabel->pixmap().size();
}

void TcPictureView::resizeEvent(QResizeEvent* aEvent) {
    QScrollArea::resizeEvent(aEvent);
    // A percentage zoom does not depend on the viewport, so rescaling is skipped for it.
    if (fZoomMode != TZoomMode::zmPercentage) UpdateView();
}

void TcPictureView::UpdateView() {
    if (fImage.isNull()) {
        fLabel->setPixmap(QPixmap());
        fLabel->resize(0, 0);
        return;
    }
    // Leaves 2 pixels free in both directions. A viewport of 802 x 602 and a picture of 1600 x 900
    // give 50 and 66.7 percent; zmFitPage takes the smaller, showing 800 x 450.
    const QSize lArea = viewport()->size() - QSize(2, 2);
    const double lWidthZoom = 100.0 * lArea.width() / fImage.width();
    const double lHeightZoom = 100.0 * lArea.height() / fImage.height();
    switch (fZoomMode) {
    case TZoomMode::zmFitPage:
        fZoom = std::min(lWidthZoom, lHeightZoom);
        break;
    case TZoomMode::zmFitWidth:
        fZoom = lWidthZoom;
        break;
    case TZoomMode::zmFitHeight:
        fZoom = lHeightZoom;
        break;
    case TZoomMode::zmPercentage:
        break;
    }
    // Also catches the zero or negative zoom that a viewport of 2 pixels or less yields.
    fZoom = std::clamp(fZoom, 1.0, 1000.0);
    // the shown picture is never larger than a picture may be
    const double lPixels = double(fImage.width()) * fImage.height() * fZoom * fZoom / 10000;
    // Both sides shrink with the zoom, hence the square root: four times too many pixels halves
    // it. The lowered value stays in fZoom and may fall below 1.
    if (lPixels > double(kMaxDecodedColourPixels))
        fZoom *= std::sqrt(double(kMaxDecodedColourPixels) / lPixels);
    // Truncation could give 0, as for 30 pixels at 1 percent, so a side is at least 1 pixel.
    const QSize lShown(std::max(1, int(fImage.width() * fZoom / 100)),
                       std::max(1, int(fImage.height() * fZoom / 100)));
    fLabel->setPixmap(
        QPixmap::fromImage(fImage.scaled(lShown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    fLabel->resize(lShown);
}

} // namespace vor
