/*
 * Places and paints what hangs on a line: its texts and the markers at its two ends. Both read the
 * line's routed end points, its parts and the side of the element that is met, so the line must be
 * routed before they derive their bounds. A marker computes its shape once in DeriveGeometry,
 * stores it relative to its own box, and PaintOnCanvas only draws from those stored points. Both
 * kinds of object tell the line when they are destroyed.
 */
#include "diagram/line_texts.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "diagram/diagram.hpp"
#include "diagram/line.hpp"
#include "diagram/scale_canvas.hpp"

namespace vor {

// ---- TcdStaticText

TcdStaticText::TcdStaticText(TcdDiagram* aDiagram) : TcdObject(aDiagram, ooAuto) {
    SetTransparent(true);
}

void TcdStaticText::SetText(const std::string& aText) {
    fText = aText;
    // The box is measured from the text, so a new text needs new bounds.
    ResetBounds();
}

void TcdStaticText::PaintOnCanvas(QPainter* aCanvas) {
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsClear);
    c.SetFont_Name(s.TextFontName());
    c.SetFont_Height(s.TextFontHeight());
    c.SetFont_Color(s.TextFontColor());
    // The offset of 2 matches the 4 that TcdLineText adds to the measured width and height, which
    // leaves a border of 2 on each side.
    c.TextOut(2, 2, fText);
}

// ---- TcdLineText

TcdLineText::TcdLineText(TcdDiagram* aDiagram, TcdLine* aLine, TcdLineTextPosition aPosition)
    : TcdStaticText(aDiagram), fLine(aLine), fPosition(aPosition) {}

TcdLineText::~TcdLineText() {
    fDestroying = true;
    fLine->ForgetChild(this);
}

// Puts the middle text over the centre of a part, and the other texts beside an end point, outside
// the element and clear of its marker.
void TcdLineText::DeriveGeometry() {
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    // The font has to be chosen before measuring, because the width and height depend on it.
    c.SetFont_Name(s.LineTextFontName());
    c.SetFont_Height(s.LineTextFontHeight());
    c.SetFont_Color(s.LineTextFontColor());
    const int32_t w = c.TextWidth(fText) + 4, h = c.TextHeight(fText) + 4;
    if (fPosition == ltpMiddle) {
        const auto& parts = fLine->Parts();
        if (parts.empty()) return;
        // Takes the middle part, or the one before the middle if the count is even: index 1 for
        // both three and four parts.
        const TcdLinePart* part = parts[(parts.size() - 1) / 2];
        SetIntBounds(part->IntLeft() + part->IntWidth() / 2 - w / 2,
                     part->IntTop() + part->IntHeight() / 2 - h / 2, w, h);
        return;
    }
    const bool fromSide = fPosition == ltpFromSide_LeftOrTop || fPosition == ltpFromSide_RightOrBottom;
    const bool leftOrTop = fPosition == ltpFromSide_LeftOrTop || fPosition == ltpToSide_LeftOrTop;
    const QPoint A = fromSide ? fLine->FromPoint() : fLine->ToPoint();
    TcdConObject* E = fromSide ? fLine->FromObject() : fLine->ToObject();
    const TcdObjectCon* marker = fromSide ? fLine->FromObjectCon() : fLine->ToObjectCon();
    const TcdObjectConType type = fromSide ? fLine->FromObjectConType() : fLine->ToObjectConType();
    // Room for the marker is kept only if the end really has one; otherwise the text moves up to
    // the margin.
    const int32_t mw = type != octNone && marker ? marker->IntWidth() : 0;
    const int32_t mh = type != octNone && marker ? marker->IntHeight() : 0;
    const int32_t g = s.LineTextMargin();
    int32_t left = 0, top = 0;
    // The text is moved away from the element and then to one side of the line. At (100, 50) on
    // the top side, with a text of 40 by 14, margin 3 and marker height 10, the left slot starts
    // at (57, 23).
    switch (E->GetObjectSide(fLine, A)) {
    case osTop:
        left = leftOrTop ? A.x() - w - g : A.x() + g;
        top = A.y() - h - g - mh;
        break;
    case osBottom:
        left = leftOrTop ? A.x() - w - g : A.x() + g;
        top = A.y() + g + mh;
        break;
    case osLeft:
        left = A.x() - w - g - mw;
        top = leftOrTop ? A.y() - h - g : A.y() + g;
        break;
    case osRight:
        left = A.x() + g + mw;
        top = leftOrTop ? A.y() - h - g : A.y() + g;
        break;
    default:
        break;
    }
    SetIntBounds(left, top, w, h);
}

// ---- TcdObjectCon

TcdObjectCon::TcdObjectCon(TcdDiagram* aDiagram, TcdLine* aLine) : TcdObject(aDiagram, ooAuto), fLine(aLine) {
    SetTransparent(true);
}

TcdObjectCon::~TcdObjectCon() {
    fDestroying = true;
    fLine->ForgetChild(this);
}

// A marker does not store its end; it is the from marker if the line's from pointer refers to it.
bool TcdObjectCon::IsFromMarker() const {
    return fLine->FromObjectCon() == this;
}

// The dot appears only at the end chosen by the style, and only if the minimum in fMinCardA is 1
// or -3. That field is filled by DeriveGeometry, so it must be refreshed before this is asked.
bool TcdObjectCon::DotShown() const {
    const TcdLineSide side = fDiagram->Style().CardinalityDotSide();
    const bool thisEnd = (side == lsTo && !IsFromMarker()) || (side == lsFrom && IsFromMarker());
    return thisEnd && (fMinCardA == 1 || fMinCardA == -3);
}

void TcdObjectCon::DeriveGeometry() {
    const TcdStyle& s = fDiagram->Style();
    const bool from = IsFromMarker();
    const TcdLinePart* part = from ? fLine->FromLinePart() : fLine->ToLinePart();
    const QPoint A = from ? fLine->FromPoint() : fLine->ToPoint();
    if (!part) {
        // a line without parts yet has no direction: the marker waits with no size
        SetIntBounds(A.x(), A.y(), 0, 0);
        return;
    }
    // The far end of the outermost part; together with A it gives the direction in which the line
    // leaves the element.
    const QPoint O = from ? part->ToPoint() : part->FromPoint();
    TcdConObject* E = from ? fLine->FromObject() : fLine->ToObject();
    fType = from ? fLine->FromObjectConType() : fLine->ToObjectConType();
    // The B values are the bounds of the marker's own end and the A values those of the opposite
    // end. The claw is drawn from B, the dot depends on A.
    if (from) {
        fMinCardA = fLine->MinMasters();
        fMaxCardA = fLine->MaxMasters();
        fMinCardB = fLine->MinDetails();
        fMaxCardB = fLine->MaxDetails();
    } else {
        fMinCardA = fLine->MinDetails();
        fMaxCardA = fLine->MaxDetails();
        fMinCardB = fLine->MinMasters();
        fMaxCardB = fLine->MaxMasters();
    }
    fToPoint = A;
    // A marker without a shape keeps its place on the end point with no size.
    if (fType == octNone || fType == octInherit) {
        SetIntBounds(A.x(), A.y(), 0, 0);
        return;
    }
    if (fType == octCardDot) {
        if (!DotShown()) {
            SetIntBounds(A.x(), A.y(), 0, 0);
            return;
        }
        const int32_t size = s.CardinalityDotSize();
        int32_t left = A.x() - size / 2, top = A.y() - size / 2;
        // On the from side the dot is moved fully outside the element, while on the to side it
        // stays centred on the end point. With size 8 at (100, 50) on the top side it covers y
        // from 42 to 50.
        if (s.CardinalityDotSide() == lsFrom) {
            switch (E->GetObjectSide(fLine, A)) {
            case osTop:
                top = A.y() - size;
                break;
            case osBottom:
                top = A.y();
                break;
            case osLeft:
                left = A.x() - size;
                break;
            case osRight:
                left = A.x();
                break;
            default:
                break;
            }
        }
        SetIntBounds(left, top, size, size);
        return;
    }
    double theta;
    // Equal x values would divide by zero, so a vertical line is handled apart. As y grows
    // downwards, a positive angle points down.
    if (A.x() == O.x())
        theta = A.y() < O.y() ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    else {
        theta = std::atan(static_cast<double>(O.y() - A.y()) / (O.x() - A.x()));
        // atan covers only the right half of the circle, so a line going left is turned by half a
        // circle. From A (10, 10) to O (0, 0), atan gives pi/4 and the result is -3pi/4, which
        // points up and left.
        if (O.x() < A.x()) theta -= std::numbers::pi;
    }
    const int32_t l = s.ArrowSide();
    const double v = s.ArrowAngleRad();
    QPoint extra;
    if (fType == octClaw) {
        // T lies one arrow length along the line, and the claw spreads from there to the element's
        // edge. Points 0 and 1 are on that edge, 2 and 3 halfway, 4 and 5 level with T.
        const QPoint T = A + QPoint(RoundEven(std::cos(theta) * l), RoundEven(std::sin(theta) * l));
        fToPoint = T;
        const int32_t c = s.ClawWidth(), half = s.CardinalityDotSize() / 2;
        const TcdObjectSide side = E->GetObjectSide(fLine, A);
        if (side == osTop || side == osBottom) {
            const int32_t m = (A.y() + T.y()) / 2;
            fP[0] = {A.x() - c, A.y()};
            fP[1] = {A.x() + c, A.y()};
            fP[2] = {A.x() - c, m};
            fP[3] = {A.x() + c, m};
            fP[4] = {A.x() - c, T.y()};
            fP[5] = {A.x() + c, T.y()};
            // Extends the box by half a dot beyond T, so that the circle for an optional end fits
            // inside it.
            extra = side == osTop ? QPoint(T.x(), T.y() - half) : QPoint(T.x(), T.y() + half);
        } else {
            const int32_t m = (A.x() + T.x()) / 2;
            fP[0] = {A.x(), A.y() - c};
            fP[1] = {A.x(), A.y() + c};
            fP[2] = {m, A.y() - c};
            fP[3] = {m, A.y() + c};
            fP[4] = {T.x(), A.y() - c};
            fP[5] = {T.x(), A.y() + c};
            // a side of osNone is treated as the right side, where the claw has its room
            extra = side == osLeft ? QPoint(T.x() - half, T.y()) : QPoint(T.x() + half, T.y());
        }
    } else {
        // The two barbs leave the tip at theta + v and theta - v, each one arrow length long. With
        // theta 0, length 10 and v of 30 degrees they end at (9, 5) and (9, -5) from the tip.
        const double t1 = theta - v;
        fP[0] = A + QPoint(RoundEven(std::cos(t1 + 2 * v) * l), RoundEven(std::sin(t1 + 2 * v) * l));
        fP[1] = A + QPoint(RoundEven(std::cos(t1) * l), RoundEven(std::sin(t1) * l));
        // The unused points are set to the tip, so the shift to the box origin below works on
        // defined values.
        for (int i = 2; i < 6; ++i)
            fP[i] = A;
        extra = fP[0];
    }
    int32_t left = fToPoint.x(), top = fToPoint.y(), right = left, bottom = top;
    // Points 2 to 5 can be left out: in a claw they lie between the edge points and T, and in an
    // arrow they equal the tip.
    for (QPoint p : {fP[0], fP[1], extra}) {
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    }
    SetIntBounds(left, top, right - left + s.ScaleMargin(), bottom - top + s.ScaleMargin());
    const QPoint origin(left, top);
    // Painting happens relative to the marker's own box, so the points are shifted by its corner
    // after the bounds are set.
    fToPoint -= origin;
    for (QPoint& p : fP)
        p -= origin;
}

void TcdObjectCon::PaintOnCanvas(QPainter* aCanvas) {
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetPen_Style(psSolid);
    c.SetPen_Width(1);
    c.SetPen_Color(s.ObjectConPenColor());
    auto line = [&](QPoint a, QPoint b) {
        c.MoveTo(a.x(), a.y());
        c.LineTo(b.x(), b.y());
    };
    switch (fType) {
    case octArrow:
    case octOpenArrow: {
        c.SetBrush_Style(bsSolid);
        // Both arrow kinds are the same triangle; the open one is filled with white, which hides
        // the line beneath it.
        c.SetBrush_Color(fType == octArrow ? s.ObjectConFillColor() : clWhite);
        const QPoint triangle[3] = {fToPoint, fP[0], fP[1]};
        c.Polygon(triangle);
        break;
    }
    case octLineArrow:
        line(fP[0], fToPoint);
        line(fP[1], fToPoint);
        break;
    case octClaw: {
        // The half nearest the element shows the maximum: a bar for exactly 1, otherwise two lines
        // spreading from T to the edge.
        if (fMaxCardB == 1)
            line(fP[2], fP[3]);
        else {
            line(fP[0], fToPoint);
            line(fP[1], fToPoint);
        }
        // The outer half shows the minimum: a circle for 0 or -3, otherwise a bar. Bounds (1, 1)
        // thus give two bars, and (0, -2) gives the spread lines with a circle.
        if (fMinCardB != 0 && fMinCardB != -3)
            line(fP[4], fP[5]);
        else {
            const int32_t r = s.CardinalityDotSize() / 2;
            c.Ellipse(fToPoint.x() - r, fToPoint.y() - r, fToPoint.x() - r + s.CardinalityDotSize(),
                      fToPoint.y() - r + s.CardinalityDotSize());
        }
        break;
    }
    case octCardDot:
        if (!DotShown()) break;
        c.SetBrush_Style(bsSolid);
        // DotShown lets only 1 and -3 through, so the warning colour marks a minimum of -3.
        c.SetBrush_Color(fMinCardA == 1 ? s.ObjectConFillColor() : s.CardinalityWarningDotFillColor());
        c.Ellipse(0, 0, fIntWidth, fIntHeight);
        break;
    default:
        break;
    }
}

} // namespace vor
