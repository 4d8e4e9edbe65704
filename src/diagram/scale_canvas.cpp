/*
 * Draws shapes and text given in internal units on a QPainter, and measures text back into
 * internal units. Pen, brush and font are kept in fields; shapes push pen and brush to the painter
 * just before drawing, since text and frames set the painter's pen directly. Fonts come from a
 * cache keyed by face, device height and style, which also holds measured widths. Without a
 * painter the shapes draw nothing, while measuring still works. SetCanvas comes first for each new
 * output.
 */
#include "diagram/scale_canvas.hpp"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "diagram/diagram.hpp"

namespace vor {

// The sign of the height is dropped, so -11 and 11 give the same font. Qt needs a pixel size above
// zero, hence the lower bound of 1.
QFont MakeFont(const std::string& aName, int32_t aDeviceHeight, TFontStyles aStyle) {
    QFont font(QString::fromStdString(aName));
    font.setPixelSize(std::max(1, std::abs(aDeviceHeight)));
    font.setBold(aStyle & fsBold);
    font.setItalic(aStyle & fsItalic);
    font.setUnderline(aStyle & fsUnderline);
    font.setStrikeOut(aStyle & fsStrikeOut);
    return font;
}

// The diagram's scale is not asked for here; fFontBuilt stays false, so the first ApplyFont builds
// the font for the real scale. fFontCalc is made from fFont, which must therefore stay declared
// before it.
TcdScaleCanvas::TcdScaleCanvas(TcdDiagram& aDiagram)
    : fDiagram(aDiagram), fFont(MakeFont("ARIAL", 11, 0)), fFontCalc(fFont) {}

void TcdScaleCanvas::ApplyFont() {
    // building a font and its metrics is dear: only a change of face, device
    // height or style builds them; the painter gets the font when text is drawn
    const int32_t device = fDiagram.ieFontHeight(fFontHeight);
    if (!fFontBuilt || device != fBuiltHeight || fFontStyle != fBuiltStyle || fFontName != fBuiltName) {
        constexpr size_t kMaxFonts = 32;
        // The key holds the device height, so the same internal height at two zoom levels gives
        // two entries, each with its own widths.
        auto key = std::make_tuple(fFontName, device, fFontStyle);
        auto it = fFontCache.find(key);
        if (it == fFontCache.end()) {
            // Clearing also destroys the entry fCurrentFont points to. That holds only because the
            // pointer is set again below before anything reads it.
            if (fFontCache.size() >= kMaxFonts) fFontCache.clear();
            const QFont font = MakeFont(fFontName, device, fFontStyle);
            it = fFontCache
                     .emplace(std::move(key),
                              std::make_unique<TFontEntry>(TFontEntry{font, QFontMetrics(font), {}}))
                     .first;
        }
        fCurrentFont = it->second.get();
        fFont = fCurrentFont->Font;
        fFontCalc = fCurrentFont->Metrics;
        fBuiltHeight = device;
        fBuiltStyle = fFontStyle;
        fBuiltName = fFontName;
        fFontBuilt = true;
    }
}

// Face, style, colours, pen and brush carry over from the previous use, so an element has to set
// whatever it depends on. The painter is not owned.
void TcdScaleCanvas::SetCanvas(QPainter* aCanvas) {
    fCanvas = aCanvas;
    fFontHeight = -11;
    fPenPos = {0, 0};
    ApplyFont();
}

void TcdScaleCanvas::SetFont_Name(const std::string& aName) {
    fFontName = aName;
    ApplyFont();
}

void TcdScaleCanvas::SetFont_Style(TFontStyles aStyle) {
    fFontStyle = aStyle;
    ApplyFont();
}

void TcdScaleCanvas::SetFont_Height(int32_t aHeight) {
    // An equal internal height is not enough to skip the work: after a change of scale it stands
    // for another device height, so the built pixel size is compared too.
    if (aHeight == fFontHeight && fFont.pixelSize() == std::max(1, std::abs(fDiagram.ieFontHeight(aHeight))))
        return;
    fFontHeight = aHeight;
    ApplyFont();
}

QPoint TcdScaleCanvas::Convert(int X, int Y) const {
    return {fDiagram.ieX(X), fDiagram.ieY(Y)};
}

QRect TcdScaleCanvas::ConvertRect(const TRect& aRect) const {
    return ToQRect(fDiagram.ieRect(aRect));
}

std::vector<QPoint> TcdScaleCanvas::ConvertPoints(std::span<const QPoint> aPoints) const {
    std::vector<QPoint> points(aPoints.begin(), aPoints.end());
    fDiagram.ieArrayOfPoints(points);
    return points;
}

namespace {

Qt::PenStyle QtPenStyle(TPenStyle aStyle) {
    switch (aStyle) {
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

} // namespace

// Needs a painter; the callers test for one first.
void TcdScaleCanvas::ApplyPenAndBrush() const {
    QPen pen(ToQColor(fPenColor));
    pen.setStyle(QtPenStyle(fPenStyle));
    // Width 0 is Qt's cosmetic pen, one pixel wide under any painter transformation. Larger widths
    // are passed on without scaling.
    pen.setWidth(fPenWidth <= 1 ? 0 : fPenWidth);
    fCanvas->setPen(pen);
    switch (fBrushStyle) {
    case bsClear:
        fCanvas->setBrush(Qt::NoBrush);
        break;
    case bsDiagCross:
        fCanvas->setBrush(QBrush(ToQColor(fBrushColor), Qt::DiagCrossPattern));
        break;
    default:
        fCanvas->setBrush(QBrush(ToQColor(fBrushColor)));
        break;
    }
}

// A figure of the canvas covers its rectangle without the right and bottom
// edge; Qt's outline of a rectangle reaches one pixel further.
static QRect Inner(const QRect& r) {
    // A rectangle 10 pixels wide is passed to Qt as 9, whose outline then covers exactly 10. Empty
    // sizes stop at 0 instead of going negative.
    return QRect(r.left(), r.top(), std::max(0, r.width() - 1), std::max(0, r.height() - 1));
}

// The third and fourth points only give directions from the centre: the curve runs
// counter-clockwise from the first direction to the second.
void TcdScaleCanvas::ArcLike(int aKind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
    if (!fCanvas) return;
    const QRect r = Inner(QRect(Convert(X1, Y1), Convert(X2, Y2)).normalized());
    const QPointF c = QRectF(r).center();
    const QPoint p3 = Convert(X3, Y3), p4 = Convert(X4, Y4);
    auto angle = [&](QPoint p) {
        // Device y grows downwards while Qt's angles grow counter-clockwise, so y is negated.
        return std::atan2(-(p.y() - c.y()), p.x() - c.x()) * 180 / std::numbers::pi;
    };
    const double a3 = angle(p3), a4 = angle(p4);
    double span = a4 - a3; // counter-clockwise from the start radial to the end radial
    // From 90 degrees to 0 the difference is -90, which becomes a sweep of 270. Equal directions
    // give 360, the whole ellipse.
    if (span <= 0) span += 360;
    ApplyPenAndBrush();
    // Qt counts angles in sixteenths of a degree: 90 degrees are 1440.
    const int start = static_cast<int>(std::lround(a3 * 16)),
              sweep = static_cast<int>(std::lround(span * 16));
    if (aKind == 0)
        fCanvas->drawArc(r, start, sweep);
    else if (aKind == 1)
        fCanvas->drawChord(r, start, sweep);
    else
        fCanvas->drawPie(r, start, sweep);
}

void TcdScaleCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
    ArcLike(0, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}
void TcdScaleCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
    ArcLike(1, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}
void TcdScaleCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4) {
    ArcLike(2, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

// Ignores the canvas's own pen and brush and leaves their fields alone, so the next shape is drawn
// with them again.
void TcdScaleCanvas::DrawFocusRect(const TRect& aRect) {
    if (!fCanvas) return;
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    fCanvas->setPen(pen);
    fCanvas->setBrush(Qt::NoBrush);
    fCanvas->drawRect(Inner(ConvertRect(aRect)));
}

void TcdScaleCanvas::FillRect(const TRect& aRect) {
    if (!fCanvas || fBrushStyle == bsClear) return;
    // The full rectangle is passed without Inner, because a fill has no outline that reaches
    // further.
    fCanvas->fillRect(ConvertRect(aRect), fBrushStyle == bsDiagCross
                                              ? QBrush(ToQColor(fBrushColor), Qt::DiagCrossPattern)
                                              : QBrush(ToQColor(fBrushColor)));
}

void TcdScaleCanvas::FrameRect(const TRect& aRect) {
    if (!fCanvas) return;
    // The frame takes the brush colour, not the pen colour.
    fCanvas->setPen(QPen(ToQColor(fBrushColor), 0));
    fCanvas->setBrush(Qt::NoBrush);
    fCanvas->drawRect(Inner(ConvertRect(aRect)));
}

void TcdScaleCanvas::Ellipse(const TRect& aRect) {
    Ellipse(aRect.Left, aRect.Top, aRect.Right, aRect.Bottom);
}

void TcdScaleCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
    if (!fCanvas) return;
    ApplyPenAndBrush();
    const QPoint a = Convert(X1, Y1), b = Convert(X2, Y2);
    fCanvas->drawEllipse(Inner(QRect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y())));
}

void TcdScaleCanvas::Rectangle(const TRect& aRect) {
    Rectangle(aRect.Left, aRect.Top, aRect.Right, aRect.Bottom);
}

void TcdScaleCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
    if (!fCanvas) return;
    const QPoint a = Convert(X1, Y1), b = Convert(X2, Y2);
    const QRect r(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());
    ApplyPenAndBrush();
    // Without an outline, drawing the shrunken rectangle would leave the last column and row
    // unpainted, so the full one is filled. The brush is read back from the painter, which is why
    // ApplyPenAndBrush runs first.
    if (fPenStyle == psClear) {
        if (fBrushStyle != bsClear) fCanvas->fillRect(r, fCanvas->brush());
        return;
    }
    fCanvas->drawRect(Inner(r));
}

void TcdScaleCanvas::MoveTo(int X, int Y) {
    fPenPos = {X, Y};
}

void TcdScaleCanvas::LineTo(int X, int Y) {
    if (fCanvas) {
        ApplyPenAndBrush();
        fCanvas->drawLine(Convert(fPenPos.x(), fPenPos.y()), Convert(X, Y));
    }
    // The position moves even without a painter and stays in internal units, so both ends are
    // converted afresh for each line.
    fPenPos = {X, Y};
}

void TcdScaleCanvas::Polygon(std::span<const QPoint> aPoints) {
    if (!fCanvas || aPoints.empty()) return;
    const auto points = ConvertPoints(aPoints);
    ApplyPenAndBrush();
    fCanvas->drawPolygon(points.data(), static_cast<int>(points.size()));
}

void TcdScaleCanvas::Polyline(std::span<const QPoint> aPoints) {
    if (!fCanvas || aPoints.empty()) return;
    const auto points = ConvertPoints(aPoints);
    ApplyPenAndBrush();
    fCanvas->drawPolyline(points.data(), static_cast<int>(points.size()));
}

void TcdScaleCanvas::PolyBezier(std::span<const QPoint> aPoints) {
    if (!fCanvas || aPoints.size() < 4) return;
    const auto points = ConvertPoints(aPoints);
    QPainterPath path(points[0]);
    // After the start point, three points make one curve: 4 points give one, 7 give two. Left-over
    // points are ignored, so 6 points still draw one.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    ApplyPenAndBrush();
    fCanvas->drawPath(path);
}

void TcdScaleCanvas::PolyBezierTo(std::span<const QPoint> aPoints) {
    if (aPoints.size() < 3) return;
    std::vector<QPoint> points{fPenPos};
    points.insert(points.end(), aPoints.begin(), aPoints.end());
    const TBrushStyle brush = fBrushStyle;
    fBrushStyle = bsClear; // a curve drawn on from the pen position is never filled
    PolyBezier(points);
    fBrushStyle = brush;
    // The pen stops at the end of the last complete curve. With 5 points given, the list holds 6
    // and index 5 - 5 % 3 = 3 is taken.
    fPenPos = points[points.size() - 1 - (points.size() - 1) % 3];
}

void TcdScaleCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
    if (!fCanvas) return;
    const QPoint a = Convert(X1, Y1), b = Convert(X2, Y2);
    // X3 and Y3 are the full width and height of the corner ellipse, while Qt wants radii. As
    // sizes they take the scale but no offset: 20 at a scale of 3/2 becomes 30, a radius of 15.
    const double rx = MulDiv(X3, fDiagram.ScaleMD().M, fDiagram.ScaleMD().D) / 2.0;
    const double ry = MulDiv(Y3, fDiagram.ScaleMD().M, fDiagram.ScaleMD().D) / 2.0;
    ApplyPenAndBrush();
    fCanvas->drawRoundedRect(Inner(QRect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y())), rx, ry);
}

void TcdScaleCanvas::StretchDraw(const TRect& aRect, const QImage& aGraphic) {
    if (fCanvas) fCanvas->drawImage(ConvertRect(aRect), aGraphic);
}

void TcdScaleCanvas::TextOut(int X, int Y, const std::string& aText) {
    if (!fCanvas) return;
    const QPoint p = Convert(X, Y);
    const QString text = QString::fromStdString(aText);
    const QFontMetrics& fm = fFontCalc;
    // The brush paints the text's background, so callers set bsClear for transparent text.
    if (fBrushStyle != bsClear)
        fCanvas->fillRect(QRect(p.x(), p.y(), fm.horizontalAdvance(text), fm.height()),
                          ToQColor(fBrushColor));
    fCanvas->setFont(fFont);
    fCanvas->setPen(ToQColor(fFontColor));
    // Y is the top of the text, but Qt draws from the baseline, which lies one ascent lower.
    fCanvas->drawText(p.x(), p.y() + fm.ascent(), text);
    fPenPos = {X + TextWidth(aText), Y};
}

void TcdScaleCanvas::TextRect(const TRect& aRect, int X, int Y, const std::string& aText) {
    if (!fCanvas) return;
    fCanvas->save();
    // The clip is intersected with one already set, so text cannot escape an outer clip; the
    // restore below removes only this one.
    fCanvas->setClipRect(ConvertRect(aRect), Qt::IntersectClip);
    TextOut(X, Y, aText);
    fCanvas->restore();
}

int32_t TcdScaleCanvas::TextWidth(const std::string& aText) const {
    // Before the first ApplyFont there is no cache entry, so the width is measured directly.
    if (!fCurrentFont) return fDiagram.eiX(fFontCalc.horizontalAdvance(QString::fromStdString(aText)));
    constexpr size_t kMaxWidths = 4096;
    auto& widths = fCurrentFont->Widths;
    // Widths are stored in device pixels and converted on return, so the cache does not depend on
    // how internal units map at the time.
    if (const auto it = widths.find(aText); it != widths.end()) return fDiagram.eiX(it->second);
    if (widths.size() >= kMaxWidths) widths.clear();
    const int32_t width = fFontCalc.horizontalAdvance(QString::fromStdString(aText));
    widths.emplace(aText, width);
    return fDiagram.eiX(width);
}

int32_t TcdScaleCanvas::TextHeight(const std::string& aText) const {
    (void)aText;
    // The height of one line, whatever the text contains, line breaks included.
    return fDiagram.eiY(fFontCalc.height());
}

QPoint TcdScaleCanvas::TextExtent(const std::string& aText) const {
    return {TextWidth(aText), TextHeight(aText)};
}

void TcdScaleCanvas::FillRect_Gradient(const TRect& aRect, TColor aFromColor, TColor aToColor,
                                       TcdGradientDirection aGradientDirection) {
    if (!fCanvas) return;
    const TRect r = fDiagram.ieRect(aRect);
    const int n = aGradientDirection == gdHorizontal ? r.Width() : r.Height();
    if (n < 1) return;
    auto channel = [&](int shift, int i) {
        const int from = (aFromColor >> shift) & 0xFF, to = (aToColor >> shift) & 0xFF;
        // Each colour byte moves in n steps and the last line stops short of the target: from 0 to
        // 100 over 4 lines it is 0, 25, 50 and 75.
        return (from + static_cast<int>(std::ceil(static_cast<double>(to - from) * i / n))) & 0xFF;
    };
    for (int i = 0; i < n; ++i) {
        // The pen colour field is overwritten and keeps the last line's colour, so callers set it
        // again before drawing outlines.
        fPenColor = channel(0, i) | (channel(8, i) << 8) | (channel(16, i) << 16);
        fCanvas->setPen(QPen(ToQColor(fPenColor), 0));
        // The end is one pixel less because drawLine includes its end point while the rectangle
        // excludes its bottom edge.
        if (aGradientDirection == gdHorizontal)
            fCanvas->drawLine(r.Left + i, r.Top, r.Left + i, r.Bottom - 1);
        else
            fCanvas->drawLine(r.Left, r.Top + i, r.Right - 1, r.Top + i);
    }
}

void TcdScaleCanvas::DeriveRoundRectPoints(std::array<QPoint, 25>& aPoints, int L, int T, int R, int Bo,
                                           int A, int B, int C, int D) {
    // The points run from the left side over the top and round to the start, with the first
    // repeated as the last. 25 is 1 + 8 * 3, so PolyBezier reads them as eight curves, corners and
    // straight edges in turn.
    aPoints = {QPoint(L, T + A),      QPoint(L + C, T + B),  QPoint(L + B, T + C),  QPoint(L + A, T),
               QPoint(L + D, T),      QPoint(R - D, T),      QPoint(R - A, T),      QPoint(R - B, T + C),
               QPoint(R - C, T + B),  QPoint(R, T + A),      QPoint(R, T + D),      QPoint(R, Bo - D),
               QPoint(R, Bo - A),     QPoint(R - C, Bo - B), QPoint(R - B, Bo - C), QPoint(R - A, Bo),
               QPoint(R - D, Bo),     QPoint(L + D, Bo),     QPoint(L + A, Bo),     QPoint(L + B, Bo - C),
               QPoint(L + C, Bo - B), QPoint(L, Bo - A),     QPoint(L, Bo - D),     QPoint(L, T + D),
               QPoint(L, T + A)};
}

} // namespace vor
