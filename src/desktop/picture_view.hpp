// The desktop's one picture viewer (image frames, document pages) and the
// one door through which a picture's bytes become an image: TIFF pages
// through the platform's TIFF reader, other formats through Qt's image
// readers, each refused with a message, before anything is allocated for
// it, when it claims more pixels than a colour page may have; a truncated
// or broken picture is refused with the reader's message.
#pragma once

#include <QImage>
#include <QScrollArea>
#include <string>

class QLabel;

namespace vor {

class TcBaseSession;
struct TcRasterImage;

//! The picture of the bytes in aFormat ("TIF", "JPG", "PNG", … any case;
//! empty: the reader guesses). `EUser` "The picture cannot be shown (%s)."
//! for a broken, truncated or oversized one.
QImage DecodePicture(const std::string& aData, const std::string& aFormat);
//! A decoded page as an image (bilevel pages stay one bit a pixel).
QImage RasterToImage(const TcRasterImage& aImage);
//! The session's configuration picture of that name; false, aImage
//! unchanged, when the configuration has none.
bool LoadImageFromConfig(TcBaseSession& aSession, const std::string& aName, QImage& aImage);

class TcPictureView : public QScrollArea {
public:
    enum class TZoomMode { zmFitPage, zmFitWidth, zmFitHeight, zmPercentage };
    explicit TcPictureView(QWidget* aParent = nullptr);

    void SetImage(const QImage& aImage);
    void Clear() { SetImage(QImage()); }
    const QImage& Image() const noexcept { return fImage; }
    bool IsEmpty() const noexcept { return fImage.isNull(); }

    TZoomMode ZoomMode() const noexcept { return fZoomMode; }
    void SetZoomMode(TZoomMode aMode);
    //! Percentage zoom (100: actual size).
    void SetZoom(double aPercentage);
    //! The percentage the picture is shown at now.
    double Zoom() const noexcept { return fZoom; }
    //! Turns the shown picture (90: right, 270: left); the source stays.
    void Rotate(int aDegrees);
    void SetCentered(bool aValue);
    //! The picture as shown (zoomed), for screenshots and tests.
    QSize ShownSize() const;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void UpdateView();

    QLabel* fLabel;
    QImage fImage;
    TZoomMode fZoomMode = TZoomMode::zmFitPage;
    double fZoom = 100;
};

} // namespace vor
