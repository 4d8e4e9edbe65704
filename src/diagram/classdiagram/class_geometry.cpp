// Geometry and drawing of the class-diagram elements in both layouts of the
// notations: vertical (a box with a title frame and one attribute row below
// the other, rule codes behind the attributes) and horizontal (attribute
// boxes side by side, the title above, identification and unicity rules as
// bars above the boxes). Sizes are internal units; text is measured on the
// diagram's scale canvas with the font just set.
//
// Titles, rule bars and connector frames take no clicks (their ContainsPoint
// answers false) but count as elements of the diagram, so that pictures and
// prints take them into the used area.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/exceptions.hpp"
#include "diagram/classdiagram/class_diagram.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/selection.hpp"

namespace vor::cdclass {

namespace {

// Measured to get the row height of the vertical layout. It mixes tall letters with letters that
// reach below the baseline, so the height of a row does not depend on the names that happen to be
// in the class.
constexpr const char* kSampleText = "lMpqg!1";

// With a multiple of 5, 13 becomes (13 + 4) / 5 * 5 = 15, and 15 stays 15. A multiple of zero or
// less returns the value as it is, which also keeps the division away from zero.
int32_t RoundUpTo(int32_t aValue, int32_t aMultiple) {
    if (aMultiple <= 0) return aValue;
    return (aValue + aMultiple - 1) / aMultiple * aMultiple;
}

// The cast is unchecked: an object handed in here must belong to a TcdClassDiagram. The result is
// a reference to the diagram's own style, not a copy.
TcdClassStyle& StyleOf(const TcdObject& aObject) {
    return static_cast<TcdClassDiagram*>(aObject.Diagram())->ClassStyle();
}

// The scale canvas is shared by the elements of the diagram and keeps the last font set, so
// measuring and painting code calls this (or one of the two helpers below) first. The font colour
// is not touched; painters set it themselves.
void SetFont(TcdScaleCanvas& c, const std::string& aName, int32_t aHeight, TFontStyles aStyle) {
    c.SetFont_Name(aName);
    c.SetFont_Height(aHeight);
    c.SetFont_Style(aStyle);
}

void ClassFont(TcdScaleCanvas& c, const TcdClassStyle& s, TFontStyles aStyle) {
    SetFont(c, s.ClassFontName(), s.ClassFontHeight(), aStyle);
}

void RuleFont(TcdScaleCanvas& c, const TcdClassStyle& s) {
    SetFont(c, s.RuleFontName(), s.RuleFontHeight(), s.RuleFontStyle());
}

//! A grid step that always moves on.
int32_t Step(int32_t aGrid) {
    // EdgePoints adds this to x in its loop condition, so a grid of 0 would keep it on the same
    // point forever.
    return aGrid > 0 ? aGrid : 1;
}

//! Points along the top and bottom edge (y aTop, aBottom) from the snapped
//! centre x0 outwards while x ≤ aLimit, and the mirrored ones; aOnEach gets every point.
template <class F> void EdgePoints(int32_t x0, int32_t aLimit, int32_t aStep, F aOnEach) {
    // With x0 = 50, aLimit = 90 and a step of 20 the order is 50, 70, 30, 90, 10. The centre is
    // reported once, since its mirror image is itself. If x0 already lies beyond aLimit, no point
    // is reported at all, so a very small box can end up without points on that pair of edges.
    for (int32_t x = x0; x <= aLimit; x += Step(aStep)) {
        aOnEach(x);
        if (x != x0) aOnEach(2 * x0 - x);
    }
}

//! The point of the ellipse inside aBounds towards aPoint (absolute internal units).
QPoint EllipsePoint(const TRect& aBounds, QPoint aPoint) {
    // The angle is taken in the first quadrant from absolute distances, scaled by the half axes,
    // and then mirrored to the side of aPoint. For bounds 0, 0, 200 x 100 and aPoint (200, 150)
    // the centre is (100, 50), both distances are 100, the angle is 45 degrees, the offsets are 71
    // and 35, and the result is (171, 85).
    const int32_t cx = aBounds.Left + aBounds.Width() / 2, cy = aBounds.Top + aBounds.Height() / 2;
    const double dx = std::abs(aPoint.x() - cx), dy = std::abs(aPoint.y() - cy);
    // A point straight above or below the centre would divide by zero. With the angle set to a
    // quarter turn the horizontal offset rounds to 0; a point on the centre itself gives the
    // bottom of the ellipse.
    const double a = dx == 0 ? std::numbers::pi / 2 : std::atan(dy / dx);
    const int32_t ox = static_cast<int32_t>(std::lround(std::cos(a) * (aBounds.Width() / 2)));
    const int32_t oy = static_cast<int32_t>(std::lround(std::sin(a) * (aBounds.Height() / 2)));
    const int32_t x = aPoint.x() < cx ? cx - ox : cx + ox;
    const int32_t y = aPoint.y() < cy ? cy - oy : cy + oy;
    // An ellipse that sticks out over the left or top edge of the diagram could give a negative
    // coordinate; the centre is used in that case.
    if ((x < 0 && cx >= 0) || (y < 0 && cy >= 0)) return {cx, cy};
    return {x, y};
}

// Adds to aTo without clearing it, so the caller decides whether old points remain. Only
// coordinates are passed on; the two lists share no point objects.
void CopyPoints(TcdPointList& aTo, const TcdPointList& aFrom) {
    for (const auto& p : aFrom)
        TcdConObject::AddConnectionPoint(aTo, p->X(), p->Y());
}

} // namespace

// ---- simple class

TcdSimpleClassTitle::TcdSimpleClassTitle(TcdClassDiagram* aDiagram, TcdSimpleClass* aSimpleClass)
    : TcdObject(aDiagram, ooAuto), fSimpleClass(aSimpleClass) {
    SetTransparent(true);
}

// The title is centred on its class and so reads bounds that must already be settled. With the
// class at left 100 and 300 wide, a title 80 wide starts at 100 + 150 - 40 = 210.
void TcdSimpleClassTitle::DeriveGeometry() {
    const TcdClassStyle& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    SetFont(c, s.SimpleClassTitleFontName(), s.SimpleClassTitleFontHeight(), s.SimpleClassTitleFontStyle());
    const std::string name = fSimpleClass->DisplayName();
    int32_t w = 0, h = 0;
    // The margins are the same ones TcdSimpleClass::DeriveGeometry adds when it sizes the box, so
    // an automatically sized class is at least as large as its title.
    if (s.AutoSizeSimpleClass()) {
        w = c.TextWidth(name) + 2 * s.SimpleClassTitleHorizontalMargin();
        h = c.TextHeight(name) + 2 * s.SimpleClassTitleVerticalMargin();
    } else {
        w = c.TextWidth(name) + s.ScaleMargin();
        h = c.TextHeight(name) + s.ScaleMargin();
    }
    SetIntBounds(fSimpleClass->IntLeft() + fSimpleClass->IntWidth() / 2 - w / 2,
                 fSimpleClass->IntTop() + fSimpleClass->IntHeight() / 2 - h / 2, w, h);
}

void TcdSimpleClassTitle::PaintOnCanvas(QPainter* aCanvas) {
    const TcdClassStyle& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsClear);
    SetFont(c, s.SimpleClassTitleFontName(), s.SimpleClassTitleFontHeight(), s.SimpleClassTitleFontStyle());
    c.SetFont_Color(s.SimpleClassTitleFontColor());
    // These offsets are half of what DeriveGeometry added to the text size in each mode. If one
    // side changes without the other, the text no longer sits in the middle of its bounds.
    if (s.AutoSizeSimpleClass())
        c.TextOut(s.SimpleClassTitleHorizontalMargin(), s.SimpleClassTitleVerticalMargin(),
                  fSimpleClass->DisplayName());
    else
        c.TextOut(s.ScaleMargin() / 2, s.ScaleMargin() / 2, fSimpleClass->DisplayName());
}

bool TcdSimpleClassTitle::ContainsPoint(int32_t, int32_t) {
    return false;
}

// Sizes the box around its current position, then rebuilds the outline and the connection points,
// which are relative to the box.
void TcdSimpleClass::DeriveGeometry() {
    const TcdClassStyle& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    int32_t w = s.SimpleClassWidth(), h = s.SimpleClassHeight();
    // In automatic mode the width and height of the style act as a minimum: a short name keeps the
    // standard size, a long one widens the box.
    if (s.AutoSizeSimpleClass()) {
        SetFont(c, s.SimpleClassTitleFontName(), s.SimpleClassTitleFontHeight(),
                s.SimpleClassTitleFontStyle());
        w = std::max(c.TextWidth(DisplayName()) + 2 * s.SimpleClassTitleHorizontalMargin(), w);
        h = std::max(c.TextHeight(DisplayName()) + 2 * s.SimpleClassTitleVerticalMargin(), h);
    }
    SetIntBounds(fIntLeft, fIntTop, w, h);
    // m, W and H are the left/top and right/bottom of the drawn outline. They match the box for a
    // rectangle and are pulled in by the scale margin for a rounded one, so that lines end on the
    // curve's straight edges and not on the bounds.
    int32_t W = w, H = h, m = 0, corner = 0;
    if (s.SimpleClassShape() == scsRoundRect) {
        m = s.ScaleMargin();
        W -= m;
        H -= m;
        TcdScaleCanvas::DeriveRoundRectPoints(fPoints, m, m, W, H, 25, 10, 2, 50);
        corner = 25;
    }
    DeleteConnectionPoints();
    // A circle has no fixed points; GetConnectionPoint computes the point on its edge for each
    // line.
    if (s.SimpleClassShape() == scsCircle) return;
    // Keeps the outermost points far enough from the corners for the claw of a line, and clear of
    // the rounding. For a plain rectangle 200 wide with a claw width of 20, a grid of 40 and a
    // snapped centre of 100, the limit is 180 and the points are 100, 140, 60, 180 and 20.
    const int32_t k = corner + s.ClawWidth();
    EdgePoints(fDiagram->SnapToGridX((W - m) / 2), W - k, s.GridX(), [&](int32_t x) {
        AddConnectionPoint(x, m);
        AddConnectionPoint(x, H);
    });
    EdgePoints(fDiagram->SnapToGridY((H - m) / 2), H - k, s.GridY(), [&](int32_t y) {
        AddConnectionPoint(m, y);
        AddConnectionPoint(W, y);
    });
}

void TcdSimpleClass::ResetBounds_Children() {
    fdTitle->ResetBounds();
}

// The order decides what covers what. The lines go first and the class after them; the title comes
// last because the filled box of the class would otherwise hide it.
void TcdSimpleClass::CorrectZOrder() {
    for (TcdLine* line : fLines)
        line->CorrectZOrder();
    BringToFront();
    fdTitle->BringToFront();
}

// Accepts only lines that end at this class; a line that starts here raises an internal error.
// Rectangles choose from the prepared points, a circle is computed from its bounds.
QPoint TcdSimpleClass::GetConnectionPoint(TcdLine* aLine, QPoint aPoint) {
    if (aLine->ToObject() != this)
        RaiseInternalError("TcdSimpleClass.GetConnectionPoint",
                           "Simple classes should be at the end of a line.");
    if (StyleOf(*this).SimpleClassShape() != scsCircle)
        return GetNearestConnectionPoint(*this, fConnectionPoints, aPoint, aLine);
    return EllipsePoint(IntBoundsRect(), aPoint);
}

void TcdSimpleClass::InitChildren() {
    fDiagram->Add(fdTitle);
    fPlaced = true;
}

void TcdSimpleClass::PaintOnCanvas(QPainter* aCanvas) {
    const TcdClassStyle& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(fSelected ? s.SimpleClassFillColor_Selected() : s.SimpleClassFillColor());
    c.SetPen_Style(psDot);
    c.SetPen_Color(s.SimpleClassPenColor());
    switch (s.SimpleClassShape()) {
    case scsRect:
        c.FillRect(fIntClientRect);
        c.SetBrush_Style(bsClear);
        c.Rectangle(fIntClientRect);
        break;
    case scsRoundRect:
        c.FillRect(fIntClientRect);
        c.SetBrush_Style(bsClear);
        c.PolyBezier(fPoints);
        break;
    // The brush is still solid here, so this one call both fills the shape and draws the dotted
    // outline. The other two shapes fill first and clear the brush for the outline.
    case scsCircle:
        c.Ellipse(0, 0, fIntWidth, fIntHeight);
        break;
    }
}

// ---- complex class

TcdComplexClassTitle::TcdComplexClassTitle(TcdClassDiagram* aDiagram, TcdComplexClass* aComplexClass)
    : TcdObject(aDiagram, ooAuto), fComplexClass(aComplexClass) {
    SetTransparent(true);
}

bool TcdComplexClassTitle::ContainsPoint(int32_t, int32_t) {
    return false;
}

// Horizontally the title floats above the class and its rule bars, so LowestRuleTop must be final
// before this runs. Vertically it takes the top left corner of the box, where the class paints the
// title frame.
void TcdComplexClassTitle::DeriveGeometry() {
    const TcdClassStyle& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    SetFont(c, s.ComplexClassTitleFontName(), s.ComplexClassTitleFontHeight(),
            s.ComplexClassTitleFontStyle());
    const std::string name = fComplexClass->DisplayName();
    const TcdComplexClass& k = *fComplexClass;
    if (s.Horizontal()) {
        const int32_t w = c.TextWidth(name) + s.ScaleMargin(), h = c.TextHeight(name) + s.ScaleMargin();
        int32_t left = k.IntLeft();
        // For a class at left 100 with width 400 and a title 120 wide, the left edge becomes 100
        // for left, 40 for left centre, 240 for centre, 380 for right and 440 for right centre.
        // The two mixed forms centre the title on a corner of the class, so it sticks out by half
        // its width.
        switch (s.ComplexClassTitleAlignment()) {
        case ctaLeft:
            break;
        case ctaLeftCenter:
            left = k.IntLeft() - w / 2;
            break;
        case ctaCenter:
            left = k.IntLeft() + k.IntWidth() / 2 - w / 2;
            break;
        case ctaRight:
            left = k.IntLeft() + k.IntWidth() - w;
            break;
        case ctaRightCenter:
            left = k.IntLeft() + k.IntWidth() - w / 2;
            break;
        }
        // LowestRuleTop is the smallest y of the bars, that is the highest one on the picture.
        // With 460 there, a title height of 60 and a margin of 10, the title starts at 390.
        SetIntBounds(left, k.LowestRuleTop() - h - s.ComplexClassTitleVerticalMargin(), w, h);
    } else {
        SetIntBounds(k.IntLeft(), k.IntTop(),
                     c.TextWidth(name) + 2 * s.ComplexClassTitleFrameHorizontalMargin(),
                     c.TextHeight(name) + 2 * s.ComplexClassTitleFrameVerticalMargin());
    }
}

void TcdComplexClassTitle::PaintOnCanvas(QPainter* aCanvas) {
    const TcdClassStyle& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsClear);
    SetFont(c, s.ComplexClassTitleFontName(), s.ComplexClassTitleFontHeight(),
            s.ComplexClassTitleFontStyle());
    c.SetFont_Color(s.ComplexClassTitleFontColor());
    if (s.Horizontal())
        c.TextOut(s.ScaleMargin() / 2, s.ScaleMargin() / 2, fComplexClass->DisplayName());
    else
        c.TextOut(s.ComplexClassTitleFrameHorizontalMargin(), s.ComplexClassTitleFrameVerticalMargin(),
                  fComplexClass->DisplayName());
}

TcdComplexClassConnectorFrame::TcdComplexClassConnectorFrame(TcdClassDiagram* aDiagram,
                                                             TcdComplexClass* aComplexClass)
    : TcdConObject(aDiagram, ooAuto), fComplexClass(aComplexClass) {
    SetTransparent(true);
}

void TcdComplexClassConnectorFrame::SetSelected(bool aSelected) {
    // the frame stands for its class: selecting it selects the class
    if (aSelected) {
        // The frame leaves the selection before the class enters it, so the two are not selected
        // side by side. Deselecting does nothing here, as the frame keeps no selected state of its
        // own.
        fDiagram->Selection().Remove(this);
        fComplexClass->Select();
    }
}

// The flag comes from TcdComplexClass::DeriveGeometry, which sets it for a horizontal class
// without displayed attributes. Such a class has no attribute box to click, so the frame takes the
// click in its place.
bool TcdComplexClassConnectorFrame::ContainsPoint(int32_t aX, int32_t aY) {
    return fClickableFrame && TcdConObject::ContainsPoint(aX, aY);
}

void TcdComplexClassConnectorFrame::DeriveGeometry() {
    const TcdClassStyle& s = StyleOf(*this);
    const TcdComplexClass& k = *fComplexClass;
    DeleteConnectionPoints();
    // With frames switched off the element just covers its class and has no connection points.
    // Callers must therefore check ConnectorFrame() before they ask it for one.
    if (!s.ConnectorFrame()) {
        SetIntBounds(k.IntLeft(), k.IntTop(), k.IntWidth(), k.IntHeight());
        return;
    }
    if (s.ConnectorFrameStyle() == cfsEllipse) {
        // a is the extra height and b the extra width. For a class 400 x 60 with a standard
        // attribute of 100 x 60, a is 20 + 60 = 80 and b is 150, so the ellipse is 550 x 140. A
        // class no wider than one standard attribute uses a for both. The width is raised to the
        // height where needed, so the ellipse never stands upright.
        const int32_t a = static_cast<int32_t>(std::lround(k.IntWidth() * 0.05)) + s.AttributeFrameHeight();
        const int32_t b = s.AttributeFrameWidth() < k.IntWidth()
                              ? static_cast<int32_t>(std::lround(s.AttributeFrameWidth() * 1.5))
                              : a;
        const int32_t height = a + k.IntHeight();
        SetIntBounds(k.IntLeft() - b / 2, k.IntTop() - a / 2, std::max(b + k.IntWidth(), height), height);
        return;
    }
    // The rounded frame encloses the rule bars as well as the boxes. With the class top at 500,
    // the highest bar at 460, a class height of 60 and a margin of 10, it starts at 450 and is 40
    // + 60 + 20 = 120 high, ending 10 below the class.
    const int32_t m = s.ConnectorFrameMargin();
    SetIntBounds(k.IntLeft() - m, k.LowestRuleTop() - m, k.IntWidth() + 2 * m,
                 k.IntTop() - k.LowestRuleTop() + k.IntHeight() + 2 * m);
    // From here on the coordinates are relative to the frame, whose size has just been set above;
    // the curve and the points have to follow the same inset or lines would stop beside the drawn
    // edge.
    const int32_t sm = s.ScaleMargin(), R = fIntWidth - sm, B = fIntHeight - sm;
    TcdScaleCanvas::DeriveRoundRectPoints(fPoints, sm, sm, R, B, 50, 20, 5, 100);
    const int32_t k2 = s.ClawWidth() + 50;
    EdgePoints(fDiagram->SnapToGridX((R - sm) / 2), R - k2, s.GridX(), [&](int32_t x) {
        AddConnectionPoint(x, sm);
        AddConnectionPoint(x, B);
    });
    EdgePoints(fDiagram->SnapToGridY((B - sm) / 2), B - k2, s.GridY(), [&](int32_t y) {
        AddConnectionPoint(sm, y);
        AddConnectionPoint(R, y);
    });
}

QPoint TcdComplexClassConnectorFrame::GetConnectionPoint(TcdLine* aLine, QPoint aPoint) {
    (void)aLine;
    // Valid for the elliptical style only. FrameConnectionPoint makes that choice and uses the
    // prepared points for the rounded frame.
    return EllipsePoint(IntBoundsRect(), aPoint);
}

void TcdComplexClassConnectorFrame::PaintOnCanvas(QPainter* aCanvas) {
    const TcdClassStyle& s = StyleOf(*this);
    if (!s.ConnectorFrame() || !fComplexClass->ShowsConnectorFrame()) return;
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsClear);
    c.SetPen_Style(psSolid);
    c.SetPen_Color(s.ComplexClassPenColor());
    if (s.ConnectorFrameStyle() == cfsEllipse)
        c.Ellipse(0, 0, fIntWidth, fIntHeight);
    else
        c.PolyBezier(fPoints);
}

// Numbers the displayed attributes, measures them for the current layout, sets the size and
// rebuilds the connection points. Attributes and title place themselves later from the values left
// here, such as the frame heights and the column positions.
void TcdComplexClass::DeriveGeometry() {
    const TcdClassStyle& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    // the rules are numbered and the rule strings made before anything is measured
    fIntraRules.Derive();
    fNrAttributes = 0;
    for (TcdAttribute* a : fAttributes.Items()) {
        // Hidden attributes get -1 and the others count on from 0 without gaps: displayed, hidden,
        // displayed gives 0, -1, 1 and fNrAttributes = 2. Other code tests for a negative number
        // to skip an attribute, and uses the number as the row or box position.
        const bool hidden = !s.DisplayReferencingAttributes() && a->Type_ == "C";
        a->SetRelativeNr(hidden ? -1 : fNrAttributes++);
        a->UpdateRuleStr();
    }
    int32_t width = 0, height = 0;
    if (!s.Horizontal()) {
        ClassFont(c, s, s.ClassFontStyle());
        fAttributeFrameHeight = c.TextHeight(kSampleText) + 2 * s.AttributeFrameVerticalMargin();
        // Widest name, type name and rule string over the displayed attributes. They become the
        // columns of the box, so that types and rules line up in every row.
        int32_t n = 0, t = 0, r = 0;
        for (TcdAttribute* a : fAttributes.Items()) {
            if (a->RelativeNr() < 0) continue;
            n = std::max(n, c.TextWidth(a->GetDisplayName()));
            t = std::max(t, c.TextWidth(s.AttributeTypeName_StartSymbol() + a->TypeName +
                                        s.AttributeTypeName_EndSymbol()));
            r = std::max(r, c.TextWidth(a->RuleStr()));
        }
        // The gap between two columns. With a margin of 10, names 100, gap 20, types 60 and rules
        // 30 wide, the types start at 130, the rules at 210, and the rows need 240 + 10 = 250. A
        // column that is switched off or empty takes neither width nor gap.
        const int32_t xx = c.TextWidth("XX");
        int32_t x = s.AttributeFrameHorizontalMargin() + n;
        if (s.DisplayAttributeTypeNames()) {
            fXPos_AttributeTypeName = x + xx;
            x += xx + t;
        }
        if (r > 0) {
            fXPos_RuleStr = x + xx;
            x += xx + r;
        }
        x += s.AttributeFrameHorizontalMargin();
        // The columns must be finished before this, because the title font replaces the class font
        // on the canvas and later widths are measured with it.
        SetFont(c, s.ComplexClassTitleFontName(), s.ComplexClassTitleFontHeight(),
                s.ComplexClassTitleFontStyle());
        fTitleFrameHeight = c.TextHeight(DisplayName()) + 2 * s.ComplexClassTitleFrameVerticalMargin();
        width = std::max(x, c.TextWidth(DisplayName()) + 2 * s.ComplexClassTitleFrameHorizontalMargin());
        // A class without displayed attributes still gets one empty row. With a title of 50, rows
        // of 40 and a scale margin of 4, three attributes give 174 and none gives 94.
        height = fTitleFrameHeight + fNrAttributes * fAttributeFrameHeight + s.ScaleMargin() +
                 (fNrAttributes == 0 ? fAttributeFrameHeight : 0);
        fdConnectorFrame->SetClickableFrame(false);
    } else {
        height = s.AttributeFrameHeight();
        // Each width includes the rule string and leaves out hidden attributes, so this relies on
        // the numbering and on UpdateRuleStr in the loop above.
        width = fAttributes.TotalWidth();
        // without attributes the class is a square that only its frame lets click
        if (fNrAttributes == 0) width = height;
        fdConnectorFrame->SetClickableFrame(fNrAttributes == 0);
    }
    SetIntBounds(fIntLeft, fIntTop, width, height);
    DeleteConnectionPoints();
    const int32_t k = s.ClawWidth();
    // Points on the top and bottom edge are also kept in lists of their own, since vertical
    // subtype lines may use only one of the two edges.
    EdgePoints(fDiagram->SnapToGridX(width / 2), width - k, s.GridX(), [&](int32_t x) {
        AddConnectionPoint(x, 0);
        AddConnectionPoint(x, height);
        AddConnectionPoint(fConnectionPoints_Top, x, 0);
        AddConnectionPoint(fConnectionPoints_Bottom, x, height);
    });
    EdgePoints(fDiagram->SnapToGridY(height / 2), height - k, s.GridY(), [&](int32_t y) {
        AddConnectionPoint(0, y);
        AddConnectionPoint(fIntWidth, y);
    });
    // The places where a reference from another class may arrive when there is no connector frame:
    // vertically the two sides of the title frame and the top edge, horizontally the bottom edge,
    // away from the title and the rule bars.
    if (!s.Horizontal()) {
        const int32_t y = fDiagram->SnapToGridY(fTitleFrameHeight / 2);
        AddConnectionPoint(fConnectionPoints_TitleFrameSide, 0, y);
        AddConnectionPoint(fConnectionPoints_TitleFrameSide, fIntWidth, y);
        CopyPoints(fConnectionPoints_TitleFrameSide, fConnectionPoints_Top);
    } else {
        CopyPoints(fConnectionPoints_TitleFrameSide, fConnectionPoints_Bottom);
    }
}

// Extends the base method to the three additional lists. They are filled by appending, so without
// this they would grow and keep outdated points each time the geometry is derived.
void TcdComplexClass::DeleteConnectionPoints() {
    TcdBaseClass::DeleteConnectionPoints();
    fConnectionPoints_Top.clear();
    fConnectionPoints_Bottom.clear();
    fConnectionPoints_TitleFrameSide.clear();
}

// The order is essential. Attributes come first, because each horizontal box starts where the
// previous one ends and a rule bar spans the boxes it covers. The bars then settle fLowestRuleTop,
// which the title and the connector frame read.
void TcdComplexClass::ResetBounds_Children() {
    TcdBaseClass::ResetBounds_Children();
    for (TcdAttribute* a : fAttributes.Items())
        a->ResetBounds();
    // The bars can only move this value upwards by taking the minimum. Without the reset, a bar
    // that has been removed or a class that has moved down would leave the title and frame too
    // high.
    fLowestRuleTop = fIntTop;
    for (TcdRule* r : fIntraRules.Items())
        r->ResetBounds();
    fdTitle->ResetBounds();
    fdConnectorFrame->ResetBounds();
}

// The class fills its whole box in the vertical layout, so title and attributes have to come above
// it. Rule bars and the connector frame follow on top.
void TcdComplexClass::CorrectZOrder() {
    for (TcdLine* line : fLines)
        line->CorrectZOrder();
    BringToFront();
    fdTitle->BringToFront();
    for (TcdAttribute* a : fAttributes.Items())
        a->BringToFront();
    for (TcdRule* r : fIntraRules.Items())
        r->BringToFront();
    fdConnectorFrame->BringToFront();
}

void TcdComplexClass::InitChildren() {
    fDiagram->Add(fdTitle);
    for (TcdAttribute* a : fAttributes.Items())
        fDiagram->Add(a);
    for (TcdRule* r : fIntraRules.Items())
        fDiagram->Add(r);
    fPlaced = true;
}

QPoint TcdComplexClass::FrameConnectionPoint(TcdLine* aLine, QPoint aPoint) {
    // The elliptical frame has no prepared points and must be computed; the rounded frame offers a
    // list. The frame has to be switched on in the style, which both callers check.
    if (StyleOf(*this).ConnectorFrameStyle() == cfsEllipse)
        return fdConnectorFrame->GetConnectionPoint(aLine, aPoint);
    return GetNearestConnectionPoint(*fdConnectorFrame, fdConnectorFrame->ConnectionPoints(), aPoint, aLine);
}

// Chooses the points a line may use by its kind, its direction and the style. Subtype and
// reference lines have rules of their own; other lines take the nearest point on the edge of the
// class.
QPoint TcdComplexClass::GetConnectionPoint(TcdLine* aLine, QPoint aPoint) {
    const TcdClassStyle& s = StyleOf(*this);
    if (dynamic_cast<TcdSubtypeLine*>(aLine)) {
        if (s.ConnectorFrame()) return FrameConnectionPoint(aLine, aPoint);
        if (s.Horizontal()) return GetNearestConnectionPoint(*this, fConnectionPoints, aPoint, aLine);
        // In the vertical layout a subtype line leaves its starting class at the top and reaches
        // the other class at the bottom.
        return GetNearestConnectionPoint(
            *this, aLine->FromObject() == this ? fConnectionPoints_Top : fConnectionPoints_Bottom, aPoint,
            aLine);
    }
    auto* reference = dynamic_cast<TcdReferenceLine*>(aLine);
    if (!reference) return GetNearestConnectionPoint(*this, fConnectionPoints, aPoint, aLine);
    if (s.ReferenceStyle() == rsClassToClass)
        return GetNearestConnectionPoint(*this, fConnectionPoints, aPoint, aLine);
    // For the remaining reference styles no end on the class is sought, and the point comes back
    // unchanged.
    if (s.ReferenceStyle() != rsAttributeToClass) return aPoint;
    // A reference starts at the attribute it belongs to. If that attribute is not found or is
    // hidden, its box offers no usable points, and the line starts at the class instead.
    if (aLine->FromObject() == this) {
        TcdAttribute* a = fAttributes.GetAttributeBySyncID(reference->AttributeSyncID());
        if (a && a->RelativeNr() >= 0)
            return GetNearestConnectionPoint(*a, a->ConnectionPoints(), aPoint, aLine);
        return GetNearestConnectionPoint(*this, fConnectionPoints, aPoint, aLine);
    }
    if (s.ConnectorFrame()) return FrameConnectionPoint(aLine, aPoint);
    return GetNearestConnectionPoint(*this, fConnectionPoints_TitleFrameSide, aPoint, aLine);
}

TcdObjectSide TcdComplexClass::GetObjectSide(TcdLine* aLine, QPoint aPoint) {
    const TcdClassStyle& s = StyleOf(*this);
    const bool reference = dynamic_cast<TcdReferenceLine*>(aLine) != nullptr;
    // Matches GetConnectionPoint, which picks no point on the class for these reference styles, so
    // there is no side to name either.
    if (reference && s.ReferenceStyle() != rsClassToClass && s.ReferenceStyle() != rsAttributeToClass)
        return osNone;
    // A reference that starts at an attribute is judged against the class even when a connector
    // frame is on, because its end lies inside that frame.
    if ((reference && s.ReferenceStyle() == rsAttributeToClass && aLine->FromObject() == this) ||
        !s.ConnectorFrame())
        return TcdBaseClass::GetObjectSide(aLine, aPoint);
    return fdConnectorFrame->GetObjectSide(aLine, aPoint);
}

void TcdComplexClass::PaintOnCanvas(QPainter* aCanvas) {
    const TcdClassStyle& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    if (!s.Horizontal()) {
        c.SetBrush_Style(bsSolid);
        c.SetBrush_Color(fSelected ? s.ComplexClassFillColor_Selected() : s.ComplexClassFillColor());
        c.FillRect(fIntClientRect);
        // FrameRect draws with the brush, not the pen, so the brush takes the pen colour for the
        // border. The title frame below repeats the same two steps and is painted over the top of
        // the body.
        c.SetBrush_Color(s.ComplexClassPenColor());
        c.FrameRect(fIntClientRect);
        const TRect title{0, 0, fIntWidth, fTitleFrameHeight};
        c.SetBrush_Color(fSelected ? s.ComplexClassTitleFrameFillColor_Selected()
                                   : s.ComplexClassTitleFrameFillColor());
        c.FillRect(title);
        c.SetBrush_Color(s.ComplexClassPenColor());
        c.FrameRect(title);
        return;
    }
    // In the horizontal layout the attribute boxes paint themselves, so the class draws something
    // only when it has none. That placeholder is a help for editing and is left out of external
    // output and read-only diagrams.
    if (fNrAttributes > 0 || fDiagram->PaintOnExternal() || fDiagram->ReadOnly()) return;
    const TRect r{0, 0, fIntWidth - s.ScaleMargin(), fIntHeight - s.ScaleMargin()};
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(fSelected ? s.ComplexClassFillColor_Selected() : clWhite);
    c.FillRect(r);
    c.SetBrush_Style(bsClear);
    c.SetPen_Style(psDot);
    c.SetPen_Color(s.ComplexClassPenColor());
    c.Rectangle(r);
}

// ---- attributes

int32_t TcdAttributeList::TotalWidth() const {
    // Neighbouring boxes overlap by one scale margin so that their borders coincide. Widths of
    // 100, 80 and 60 with a margin of 4 give 240 - 8 = 232. TcdAttribute::DeriveGeometry places
    // the boxes with the same overlap; the two must stay in step.
    int32_t width = 0, n = 0;
    for (TcdAttribute* a : fItems) {
        if (a->RelativeNr() < 0) continue;
        width += a->DeriveWidth();
        ++n;
    }
    return n > 0 ? width - fDiagram->Style().ScaleMargin() * (n - 1) : 0;
}

// Builds the codes shown behind an attribute. In the horizontal layout identification and unicity
// are drawn as bars, so only the ORW indicator can appear. The numbers come from the rules, which
// therefore have to be derived before.
std::string TcdAttribute::DeriveRuleStr() const {
    const TcdClassStyle& s = StyleOf(*this);
    std::vector<std::string> parts;
    if (!s.Horizontal()) {
        for (TcdRule* r : fIntraRules) {
            switch (r->Type_()) {
            case ctIdentification:
                if (s.DisplayIndexes()) parts.push_back(s.Index_IdentificationStr());
                break;
            case ctUnicity:
                if (s.DisplayIndexes())
                    parts.push_back(s.Index_UniqueStr() + std::to_string(r->RelativeID()));
                break;
            case ctSortIndex:
                if (s.DisplayIndexes()) parts.push_back(s.Index_SortStr() + std::to_string(r->RelativeID()));
                break;
            case ctTotality:
                if (s.DisplayTotality()) parts.push_back(s.TotalityStr() + std::to_string(r->RelativeID()));
                break;
            case ctDisplay:
                parts.push_back(s.DisplayRuleStr());
                break;
            default:
                // A new rule type needs a case of its own above, or every vertical class with such
                // a rule stops here with an internal error.
                RaiseInternalError("TcdAttribute.DeriveRuleStr", "Unknown rule type");
            }
        }
    }
    if (s.DisplayORWIndicator()) parts.push_back(s.GetDisplayStrForORWIndicator(ORWIndicator));
    std::string text;
    // Empty parts are dropped together with their comma: the parts "X", "" and "Y2" become "X,Y2".
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += ",";
        text += part;
    }
    return text;
}

// Needs an up-to-date fRuleStr and leaves its own font on the shared canvas, so callers must set
// theirs again before they measure further.
int32_t TcdAttribute::DeriveWidth() const {
    const TcdClassStyle& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    ClassFont(c, s, Type_ == "C" ? s.ReferencingAttributeFontStyle() : s.ClassFontStyle());
    int32_t w = c.TextWidth(GetDisplayName());
    // Name and type name stand one below the other in a horizontal box, so the wider one counts;
    // the rule string stands beside them and is added. Name 70, type 90, rule 12 and margins of 5
    // give 112, rounded up to 120 for a scale margin of 10. The standard attribute width is the
    // minimum there.
    if (s.DisplayAttributeTypeNames())
        w = std::max(
            w, c.TextWidth(s.AttributeTypeName_StartSymbol() + TypeName + s.AttributeTypeName_EndSymbol()));
    if (s.Horizontal() && !fRuleStr.empty()) {
        RuleFont(c, s);
        w += c.TextWidth(fRuleStr);
    }
    w = RoundUpTo(w + 2 * s.AttributeFrameHorizontalMargin(), s.ScaleMargin());
    return s.Horizontal() ? std::max(w, s.AttributeFrameWidth()) : w;
}

void TcdAttribute::DeriveGeometry() {
    const TcdClassStyle& s = StyleOf(*this);
    fRuleStr = DeriveRuleStr();
    DeleteConnectionPoints();
    const TcdComplexClass& k = *fComplexClass;
    SetClickable(fRelativeNr >= 0);
    // A hidden attribute shrinks to nothing, keeps no connection points and takes no clicks, but
    // it remains in the class.
    if (fRelativeNr < 0) {
        SetIntBounds(0, 0, 0, 0);
        return;
    }
    if (s.Horizontal()) {
        int32_t left = k.IntLeft();
        // Looks up the previous displayed attribute by number, so hidden ones in between leave no
        // gap. Its left edge must already be set, which is why the boxes are placed from left to
        // right.
        if (fRelativeNr > 0)
            if (TcdAttribute* p = k.Attributes().GetAttributeByRelativenr(fRelativeNr - 1))
                left = p->IntLeft() + p->DeriveWidth() - s.ScaleMargin();
        SetIntBounds(left, k.IntTop(), DeriveWidth(), s.AttributeFrameHeight());
        const int32_t midY = fDiagram->SnapToGridY(fIntHeight / 2),
                      midX = fDiagram->SnapToGridX(fIntWidth / 2);
        // The side points exist only at the outer ends of the row; the inner sides touch a
        // neighbouring box, where no line could arrive.
        if (this == k.Attributes().First()) AddConnectionPoint(0, midY);
        AddConnectionPoint(midX, 0);
        AddConnectionPoint(midX, fIntHeight);
        if (this == k.Attributes().Last()) AddConnectionPoint(fIntWidth, midY);
    } else {
        // Rows follow the title frame by number: with the class top at 200, a title of 50 and rows
        // of 40, number 2 starts at 200 + 50 + 80 = 330.
        SetIntBounds(k.IntLeft(), k.IntTop() + k.TitleFrameHeight() + k.AttributeFrameHeight() * fRelativeNr,
                     k.IntWidth(), k.AttributeFrameHeight());
        const int32_t midY = fDiagram->SnapToGridY(fIntHeight / 2);
        AddConnectionPoint(0, midY);
        AddConnectionPoint(fIntWidth, midY);
    }
}

void TcdAttribute::PaintOnCanvas(QPainter* aCanvas) {
    if (fRelativeNr < 0) return;
    const TcdClassStyle& s = StyleOf(*this);
    const TcdClassDiagram& d = ClassDiagram();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    ClassFont(c, s, Type_ == "C" ? s.ReferencingAttributeFontStyle() : s.ClassFontStyle());
    c.SetFont_Color(fSelected ? s.AttributeFontColor_Selected() : s.ClassFontColor());
    // The first match wins: selected class, selected attribute, colour of the attribute's own
    // module, colour of the class's module, white. A module colour of 0 counts as not set.
    TColor fill = clWhite;
    if (fComplexClass->Selected())
        fill = s.ComplexClassFillColor_Selected();
    else if (fSelected)
        fill = s.AttributeFillColor_Selected();
    else if (const TColor m = d.GetModuleColor(Module); m != 0)
        fill = m;
    else if (const TColor cm = d.GetModuleColor(fComplexClass->Module()); cm != 0)
        fill = cm;
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(fill);
    const std::string type = s.AttributeTypeName_StartSymbol() + TypeName + s.AttributeTypeName_EndSymbol();
    if (s.Horizontal()) {
        c.FillRect(fIntClientRect);
        c.SetBrush_Color(s.ComplexClassPenColor());
        c.FrameRect(fIntClientRect);
        c.SetBrush_Style(bsClear);
        c.TextOut(s.AttributeFrameHorizontalMargin(), s.AttributeFrameVerticalMargin_Name(),
                  GetDisplayName());
        if (s.DisplayAttributeTypeNames())
            c.TextOut(s.AttributeFrameHorizontalMargin(), s.AttributeFrameVerticalMargin_Type(), type);
        if (!fRuleStr.empty()) {
            RuleFont(c, s);
            c.SetFont_Color(s.RuleFontColor());
            // The rule string starts at a fixed distance from the right edge, so its place does
            // not depend on the length of the name.
            c.TextOut(fIntWidth - s.ORWIndicatorRightMargin(), s.AttributeFrameVerticalMargin_ORW(),
                      fRuleStr);
        }
        return;
    }
    // One scale margin stays free on both sides, or the row would paint over the border that the
    // class has drawn.
    c.FillRect({s.ScaleMargin(), 0, fIntWidth - s.ScaleMargin(), fIntHeight});
    c.SetBrush_Style(bsClear);
    const int32_t y = s.AttributeFrameVerticalMargin();
    c.TextOut(s.AttributeFrameHorizontalMargin(), y, GetDisplayName());
    // Only the name uses the special style of referencing attributes; type and rule string return
    // to the normal one. Their x positions were set by the class from its widest entries.
    c.SetFont_Style(s.ClassFontStyle());
    if (s.DisplayAttributeTypeNames()) c.TextOut(fComplexClass->XPos_AttributeTypeName(), y, type);
    if (!fRuleStr.empty()) c.TextOut(fComplexClass->XPos_RuleStr(), y, fRuleStr);
}

// ---- rules

bool TcdRule::ContainsPoint(int32_t, int32_t) {
    return false;
}

void TcdRule::DeriveGeometry() {
    const TcdClassStyle& s = StyleOf(*this);
    auto* k = dynamic_cast<TcdComplexClass*>(fClass);
    // only bars are drawn; an element that draws nothing stays out of the used area
    const bool drawn =
        k && s.Horizontal() && (fType == ctIdentification || fType == ctUnicity) && fAttributes.Count() > 0;
    SetClickable(drawn);
    if (!drawn) {
        SetIntBounds(0, 0, 0, 0);
        return;
    }
    // At least one attribute is certain at this point, so these start values are replaced by real
    // edges in the loop.
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (TcdAttribute* a : fAttributes.Items()) {
        left = std::min(left, a->IntLeft());
        right = std::max(right, a->IntLeft() + a->IntWidth());
    }
    // Identification bars lie closest to the boxes and unicity bars stack above them by number.
    // With one identification, a spacing of 20 and the class top at 500, the identification bar is
    // at 480 and unicity rule 2, on level 3, is at 440.
    const int32_t level = fType == ctIdentification ? k->IntraRules().IdentityCount()
                                                    : k->IntraRules().IdentityCount() + fRelativeID;
    const int32_t top = k->IntTop() - level * s.UnicityRuleMargin();
    // Passes the highest bar on to the class, which places the title and the connector frame above
    // or around it afterwards.
    k->SetLowestRuleTop(std::min(k->LowestRuleTop(), top));
    // One unit less than the spacing between levels, so that bars above each other do not overlap.
    SetIntBounds(left, top, right - left, s.UnicityRuleMargin() - 1);
}

void TcdRule::PaintOnCanvas(QPainter* aCanvas) {
    auto* k = dynamic_cast<TcdComplexClass*>(fClass);
    const TcdClassStyle& s = StyleOf(*this);
    if (!k || !s.Horizontal() || (fType != ctIdentification && fType != ctUnicity)) return;
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsClear);
    c.SetPen_Color(s.ComplexClassPenColor());
    const int32_t y = s.UnicityArrowHeightDIV2();
    const bool twice = fType == ctIdentification && s.DoubleIdentityLine();
    // Solid over an attribute that belongs to the rule, dotted over one that merely lies between
    // two of them. A double identity line is drawn as two strokes at equal distance above and
    // below y.
    auto segment = [&](int32_t x1, int32_t x2, bool aCovered) {
        c.SetPen_Style(aCovered ? psSolid : psDot);
        for (int32_t dy :
             twice ? std::vector<int32_t>{-s.DoubleIdentityLineMargin(), s.DoubleIdentityLineMargin()}
                   : std::vector<int32_t>{0}) {
            c.MoveTo(x1, y + dy);
            c.LineTo(x2, y + dy);
        }
    };
    // x0 is the tip and the body extends in aDirection, so 1 gives an arrow pointing left for the
    // left end and -1 one pointing right. Brush style and pen colour are put back afterwards,
    // because the segments drawn next rely on them.
    auto arrow = [&](int32_t x0, int32_t aDirection) {
        c.SetBrush_Style(bsSolid);
        c.SetBrush_Color(s.ObjectConFillColor());
        c.SetPen_Style(psSolid);
        c.SetPen_Color(s.ObjectConPenColor());
        const QPoint points[3] = {{x0, y},
                                  {x0 + aDirection * s.UnicityArrowLength(), y - s.UnicityArrowHeightDIV2()},
                                  {x0 + aDirection * s.UnicityArrowLength(), y + s.UnicityArrowHeightDIV2()}};
        c.Polygon(points);
        c.SetBrush_Style(bsClear);
        c.SetPen_Color(s.ComplexClassPenColor());
    };
    size_t met = 0;
    bool started = false;
    TcdAttribute* last = nullptr;
    // Walks the boxes in class order from the first covered to the last covered one. For
    // attributes A, B, C, D and a rule on A and C, A is solid, B dotted, C solid, and D is not
    // reached since both have been met.
    for (TcdAttribute* a : k->Attributes().Items()) {
        if (met >= fAttributes.Count()) break;
        const bool covered =
            std::find(fAttributes.Items().begin(), fAttributes.Items().end(), a) != fAttributes.Items().end();
        if (!started && !covered) continue;
        // Attribute positions are in diagram units, while painting is relative to the bar, so its
        // left edge is subtracted.
        const int32_t x1 = a->IntLeft() - fIntLeft, x2 = a->IntLeft() + a->IntWidth() - fIntLeft;
        if (!started && s.DisplayUnicityArrow()) arrow(x1, 1);
        started = true;
        segment(x1, x2, covered);
        if (covered) {
            ++met;
            last = a;
        }
    }
    // The closing arrow needs every attribute of the rule to have been found in the class;
    // otherwise the bar has no certain right end.
    if (last && met >= fAttributes.Count() && s.DisplayUnicityArrow())
        arrow(last->IntLeft() + last->IntWidth() - fIntLeft, -1);
}

} // namespace vor::cdclass
