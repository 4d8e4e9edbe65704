// The scale canvas: the drawing operations of a canvas in internal units.
// Every coordinate goes through the diagram's ie… conversions before it is
// drawn on the current output painter (an element's place on screen, a
// picture or a printer page: the element code is the same); text is measured
// on a font of the canvas's own, so geometry can be derived before anything
// is painted. Font changes go to the output and the measuring font together.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPoint>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "diagram/diagram_types.hpp"
#include "diagram/style.hpp"

class QPainter;

namespace vor {

class TcdDiagram;

enum TBrushStyle : uint8_t { bsSolid, bsClear, bsDiagCross };
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TcdGradientDirection : uint8_t { gdHorizontal, gdVertical };

class TcdScaleCanvas {
public:
    explicit TcdScaleCanvas(TcdDiagram& aDiagram);
    TcdScaleCanvas(const TcdScaleCanvas&) = delete;
    TcdScaleCanvas& operator=(const TcdScaleCanvas&) = delete;

    QPainter* Canvas() const noexcept { return fCanvas; }
    //! Sets the output painter (nullptr: measuring only); the font height
    //! goes back to -11 and the pen position to (0, 0).
    void SetCanvas(QPainter* aCanvas);

    void SetFont_Name(const std::string& aName);
    const std::string& Font_Name() const noexcept { return fFontName; }
    void SetFont_Style(TFontStyles aStyle);
    TFontStyles Font_Style() const noexcept { return fFontStyle; }
    //! The height in internal units; output and measuring font get ieFontHeight of it.
    void SetFont_Height(int32_t aHeight);
    int32_t Font_Height() const noexcept { return fFontHeight; }
    void SetFont_Color(TColor aColor) { fFontColor = aColor; }
    TColor Font_Color() const noexcept { return fFontColor; }

    void SetBrush_Color(TColor aColor) { fBrushColor = aColor; }
    TColor Brush_Color() const noexcept { return fBrushColor; }
    void SetBrush_Style(TBrushStyle aStyle) { fBrushStyle = aStyle; }
    TBrushStyle Brush_Style() const noexcept { return fBrushStyle; }
    void SetPen_Color(TColor aColor) { fPenColor = aColor; }
    TColor Pen_Color() const noexcept { return fPenColor; }
    void SetPen_Style(TPenStyle aStyle) { fPenStyle = aStyle; }
    TPenStyle Pen_Style() const noexcept { return fPenStyle; }
    void SetPen_Width(int32_t aWidth) { fPenWidth = aWidth; }
    int32_t Pen_Width() const noexcept { return fPenWidth; }

    QPoint PenPos() const noexcept { return fPenPos; }
    void SetPenPos(QPoint aPoint) { MoveTo(aPoint.x(), aPoint.y()); }

    // Drawing, internal units (see the diagram's ieX / ieY).
    void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
    void DrawFocusRect(const TRect& aRect);
    void FillRect(const TRect& aRect);
    void FrameRect(const TRect& aRect);
    void Ellipse(const TRect& aRect);
    void Ellipse(int X1, int Y1, int X2, int Y2);
    void Rectangle(const TRect& aRect);
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    //! The caller's points stay in internal units: a converted copy is drawn.
    void Polygon(std::span<const QPoint> aPoints);
    void Polyline(std::span<const QPoint> aPoints);
    void PolyBezier(std::span<const QPoint> aPoints);
    void PolyBezierTo(std::span<const QPoint> aPoints);
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void StretchDraw(const TRect& aRect, const QImage& aGraphic);
    void TextOut(int X, int Y, const std::string& aText);
    void TextRect(const TRect& aRect, int X, int Y, const std::string& aText);

    // Measuring in internal units; needs no output painter.
    int32_t TextWidth(const std::string& aText) const;
    int32_t TextHeight(const std::string& aText) const;
    QPoint TextExtent(const std::string& aText) const;

    void FillRect_Gradient(const TRect& aRect, TColor aFromColor, TColor aToColor,
                           TcdGradientDirection aGradientDirection);
    static void DeriveRoundRectPoints(std::array<QPoint, 25>& aPoints, int aLeft, int aTop, int aRight,
                                      int aBottom, int A, int B, int C, int D);

private:
    QPoint Convert(int X, int Y) const;
    QRect ConvertRect(const TRect& aRect) const;
    std::vector<QPoint> ConvertPoints(std::span<const QPoint> aPoints) const;
    void ApplyPenAndBrush() const;
    void ApplyFont();
    void ArcLike(int aKind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);

    TcdDiagram& fDiagram;
    QPainter* fCanvas = nullptr;
    int32_t fFontHeight = -11;
    QPoint fPenPos;
    std::string fFontName = "ARIAL";
    TFontStyles fFontStyle = 0;
    TColor fFontColor = clBlack;
    TColor fBrushColor = clWhite;
    TBrushStyle fBrushStyle = bsSolid;
    TColor fPenColor = clBlack;
    TPenStyle fPenStyle = psSolid;
    int32_t fPenWidth = 1;
    QFont fFont;            //!< the font at its device height, for output and measuring
    QFontMetrics fFontCalc; //!< the measuring canvas
    // Fonts built once per face, device height and style, each with the
    // device widths of the texts measured in it; both bounded (kept small
    // and cleared when full), as diagrams measure the same texts again and again.
    struct TFontEntry {
        QFont Font;
        QFontMetrics Metrics;
        std::unordered_map<std::string, int32_t> Widths;
    };
    std::map<std::tuple<std::string, int32_t, TFontStyles>, std::unique_ptr<TFontEntry>> fFontCache;
    TFontEntry* fCurrentFont = nullptr;
    bool fFontBuilt = false;
    int32_t fBuiltHeight = 0;
    TFontStyles fBuiltStyle = 0;
    std::string fBuiltName;
};

//! The Qt font of a face, a device height (negative: character height) and style bits.
QFont MakeFont(const std::string& aName, int32_t aDeviceHeight, TFontStyles aStyle);

} // namespace vor
