/*
 * Builds, routes, edits and paints the lines of a diagram. A line keeps its parts and connectors
 * both as a linked chain and as two vectors sorted from the from end to the to end, and edits must
 * keep the two in step. Geometry flows downwards: Route sets the end points, auto-positioned
 * connectors are placed from those points, and parts stretch between connector centres and end
 * points. A click on a part or a bounds update of a connector goes back up to the line. Children
 * report their own deletion through ForgetChild.
 */
#include "diagram/line.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/exceptions.hpp"
#include "diagram/diagram.hpp"
#include "diagram/line_texts.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"

namespace vor {

namespace {

double Distance(QPoint a, QPoint b) {
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

// Compares by address only and drops the first match, so it also works for an item that is already
// in its destructor. An item that is not in the list is ignored, and nothing is deleted here.
template <class T> void Unlist(std::vector<T*>& aList, const TcdObject* aItem) {
    const auto it = std::find(aList.begin(), aList.end(), aItem);
    if (it != aList.end()) aList.erase(it);
}

template <class T> bool Listed(const std::vector<T*>& aList, const TcdObject* aItem) {
    return std::find(aList.begin(), aList.end(), aItem) != aList.end();
}

} // namespace

// ---- TcdLine

TcdLine::TcdLine(TcdDiagram* aDiagram, TcdConObject* aFromObject, TcdConObject* aToObject,
                 std::unique_ptr<TcdLineConData> aConData)
    : TcdObject(aDiagram, ooAuto), fFromObject(aFromObject), fToObject(aToObject),
      fConData(std::move(aConData)) {
    // The markers are only created here; InitChildren adds them to the diagram. Parts and
    // connectors come later, from LoadFromData, because their number depends on the line type.
    fFromObjectCon = new TcdObjectCon(aDiagram, this);
    fToObjectCon = new TcdObjectCon(aDiagram, this);
}

TcdLine::TcdLine(TcdDiagram* aDiagram, TcdLineType aLineType, TcdLineStyle aLineStyle,
                 TcdObjectConType aFromObjectConType, TcdObjectConType aToObjectConType,
                 TcdConObject* aFromObject, TcdConObject* aToObject, std::unique_ptr<TcdLineConData> aConData)
    : TcdLine(aDiagram, aFromObject, aToObject, std::move(aConData)) {
    fLineType = aLineType;
    fLineStyle = aLineStyle;
    fFromObjectConType = aFromObjectConType;
    fToObjectConType = aToObjectConType;
}

TcdLine::~TcdLine() {
    // Must be set before the first delete. Each child calls ForgetChild from its destructor, and
    // without this flag that call would erase entries from fParts and fConnectors while the loops
    // below walk them.
    fDestroying = true;
    // Both elements have to drop their reference to this line while it is still intact.
    if (fFromObject) fFromObject->RemoveLine(this);
    if (fToObject) fToObject->RemoveLine(this);
    for (TcdLineText* t : {fComment, fMasterCardText, fDetailCardText, fFromComment, fToComment})
        delete t;
    delete fFromObjectCon;
    delete fToObjectCon;
    fConData.reset();
    for (TcdLinePart* p : fParts)
        delete p;
    for (TcdLineCon* c : fConnectors)
        delete c;
}

// Clears each pointer to a child that is being destroyed: the lists, the end parts, the texts, the
// markers and the links held by neighbouring parts and connectors. It only unlinks and does not
// join the chain again, so SplitLinePart and RemoveConnector rewire the neighbours before they
// delete anything.
void TcdLine::ForgetChild(TcdObject* aChild) {
    if (fDestroying) return;
    Unlist(fParts, aChild);
    Unlist(fConnectors, aChild);
    if (fFromLinePart == aChild) fFromLinePart = nullptr;
    if (fToLinePart == aChild) fToLinePart = nullptr;
    for (TcdLineText** t : {&fComment, &fMasterCardText, &fDetailCardText, &fFromComment, &fToComment})
        if (*t == aChild) *t = nullptr;
    if (fFromObjectCon == aChild) fFromObjectCon = nullptr;
    if (fToObjectCon == aChild) fToObjectCon = nullptr;
    for (TcdLinePart* p : fParts) {
        if (p->FromConnector() == aChild) p->SetFromConnector(nullptr);
        if (p->ToConnector() == aChild) p->SetToConnector(nullptr);
    }
    for (TcdLineCon* c : fConnectors) {
        if (c->FromLinePart() == aChild) c->SetFromLinePart(nullptr);
        if (c->ToLinePart() == aChild) c->SetToLinePart(nullptr);
    }
}

TcdLineType TcdLine::LineType() const {
    return fLineType != ltInherit ? fLineType : fDiagram->Style().LineType();
}

TcdLineStyle TcdLine::GetLineStyle() const {
    return fLineStyle != lsInherit ? fLineStyle : fDiagram->Style().LineStyle();
}

TcdObjectConType TcdLine::FromObjectConType() const {
    return fFromObjectConType != octInherit ? fFromObjectConType : fDiagram->Style().FromObjectConType();
}

TcdObjectConType TcdLine::ToObjectConType() const {
    return fToObjectConType != octInherit ? fToObjectConType : fDiagram->Style().ToObjectConType();
}

std::string TcdLine::TextOf(const TcdLineText* aText) {
    return aText ? aText->Text() : std::string();
}

// Keeps the rule that an empty text has no object: empty input deletes the existing one, other
// input reuses it or creates it. aField refers to the line's own member, so the assignments here
// change the line itself.
void TcdLine::SetText(TcdLineText*& aField, int aPosition, const std::string& aText) {
    if (aText.empty()) {
        TcdLineText* old = aField;
        // Cleared before the delete, so the line does not point at a text that is being destroyed.
        aField = nullptr;
        delete old;
        return;
    }
    if (aField) {
        aField->SetText(aText);
        return;
    }
    aField = new TcdLineText(fDiagram, this, static_cast<TcdLineTextPosition>(aPosition));
    aField->SetText(aText);
    fDiagram->Add(aField);
    // A new object has to be put into the stacking order of the line; a reused one already has its
    // place.
    CorrectZOrder();
}

void TcdLine::SetCommentStr(const std::string& aText) {
    SetText(fComment, ltpMiddle, aText);
}
// Each end has two text slots, one on either side of the line. Cardinality takes the left or top
// slot and the comment the right or bottom one, so the two do not share a place.
void TcdLine::SetDetailCardTextStr(const std::string& aText) {
    SetText(fDetailCardText, ltpFromSide_LeftOrTop, aText);
}
void TcdLine::SetFromCommentStr(const std::string& aText) {
    SetText(fFromComment, ltpFromSide_RightOrBottom, aText);
}
void TcdLine::SetMasterCardTextStr(const std::string& aText) {
    SetText(fMasterCardText, ltpToSide_LeftOrTop, aText);
}
void TcdLine::SetToCommentStr(const std::string& aText) {
    SetText(fToComment, ltpToSide_RightOrBottom, aText);
}

// Turns two bounds into one label. -1 gives no text, -2 gives the style's "many" character, and a
// minimum of -3 reads as 0. With N as that character, (1, -2) gives "1..N", (-3, 1) gives "0..1"
// and (-1, 5) gives "5". The style may then replace the whole label; an empty label skips that
// step.
std::string TcdLine::CardinalityText(int32_t aMin, int32_t aMax) const {
    const TcdStyle& style = fDiagram->Style();
    if (!style.DisplayCardinality()) return {};
    auto bound = [&](int32_t v) -> std::string {
        if (v == -1) return {};
        if (v == -2) return std::string(1, style.CardinalityManyChar());
        return std::to_string(v);
    };
    const std::string lo = bound(aMin == -3 ? 0 : aMin), hi = bound(aMax);
    std::string text;
    if (lo.empty() && hi.empty()) return {};
    if (lo.empty())
        text = hi;
    else if (hi.empty())
        text = lo;
    else
        text = lo + ".." + hi;
    return style.ReplaceCardinalityStr(text);
}

// The from element's bounds are stored as details, and any other argument sets the masters. If the
// style hides cardinality the text becomes empty, which removes the text object, but the numbers
// are still kept for the markers.
void TcdLine::SetCardinality(TcdConObject* aConObject, int32_t aMin, int32_t aMax) {
    if (aConObject == fFromObject) {
        fMinDetails = aMin;
        fMaxDetails = aMax;
        SetDetailCardTextStr(CardinalityText(aMin, aMax));
    } else {
        fMinMasters = aMin;
        fMaxMasters = aMax;
        SetMasterCardTextStr(CardinalityText(aMin, aMax));
    }
    // The markers copy the bounds while deriving their geometry, so the layout has to run even if
    // the label did not change.
    ResetBounds();
}

void TcdLine::InitChildren() {
    if (fFromObjectCon) fDiagram->Add(fFromObjectCon);
    if (fToObjectCon) fDiagram->Add(fToObjectCon);
}

// Builds the initial chain. A three-part line becomes p1 - c1 - p2 - c2 - p3 with both connectors
// auto-positioned; other types get a single part that is the first and the last at once.
void TcdLine::LoadFromData() {
    if (LineType() == lt3PLine) {
        auto* c1 = new TcdLineCon(fDiagram, this, true);
        auto* c2 = new TcdLineCon(fDiagram, this, true);
        auto* p1 = new TcdLinePart(fDiagram, this);
        auto* p2 = new TcdLinePart(fDiagram, this);
        auto* p3 = new TcdLinePart(fDiagram, this);
        // All links and both end parts must be set before the Add calls below, because AddLineCon
        // and AddLinePart read them to find the place in the lists.
        p1->SetToConnector(c1);
        c1->SetFromLinePart(p1);
        c1->SetToLinePart(p2);
        p2->SetFromConnector(c1);
        p2->SetToConnector(c2);
        c2->SetFromLinePart(p2);
        c2->SetToLinePart(p3);
        p3->SetFromConnector(c2);
        fFromLinePart = p1;
        fToLinePart = p3;
        // The position 0, 0 is only a placeholder: an auto-positioned connector computes its place
        // in DeriveGeometry.
        AddLineCon(c1, 0, 0);
        AddLineCon(c2, 0, 0);
        AddLinePart(p1);
        AddLinePart(p2);
        AddLinePart(p3);
    } else {
        auto* p = new TcdLinePart(fDiagram, this);
        fFromLinePart = p;
        fToLinePart = p;
        AddLinePart(p);
    }
    CorrectZOrder();
}

// Nothing to draw here, since the parts, markers, texts and connectors paint themselves.
void TcdLine::PaintOnCanvas(QPainter* aCanvas) {
    (void)aCanvas;
}

// Each call puts its object above those raised before it, so the order of the loops is the
// stacking order: line, parts, texts, markers, connectors. Connectors come last so that their
// squares cover the ends of the parts they join.
void TcdLine::CorrectZOrder() {
    BringToFront();
    for (TcdLinePart* p : fParts)
        p->BringToFront();
    for (TcdLineText* t : {fComment, fMasterCardText, fDetailCardText, fFromComment, fToComment})
        if (t) t->BringToFront();
    if (fFromObjectCon) fFromObjectCon->BringToFront();
    if (fToObjectCon) fToObjectCon->BringToFront();
    for (TcdLineCon* c : fConnectors)
        c->BringToFront();
}

// Finds the place from the part's links, not from the order of calls. No from connector means
// first, no to connector means last, and a part with both goes right behind the part that ends at
// its from connector. The links must therefore be set beforehand. A part already listed is left
// alone.
void TcdLine::AddLinePart(TcdLinePart* aLinePart) {
    if (Listed(fParts, aLinePart)) return;
    if (!aLinePart->FromConnector()) {
        fParts.insert(fParts.begin(), aLinePart);
    } else if (aLinePart->ToConnector()) {
        const auto it = std::find_if(fParts.begin(), fParts.end(), [&](TcdLinePart* p) {
            return p->ToConnector() == aLinePart->FromConnector();
        });
        if (it != fParts.end()) fParts.insert(it + 1, aLinePart);
    } else {
        fParts.push_back(aLinePart);
    }
    fDiagram->Add(aLinePart);
}

void TcdLine::RemoveLinePart(TcdLinePart* aLinePart) {
    Unlist(fParts, aLinePart);
}

// Works like AddLinePart: a connector behind the first part goes to the front, one before the last
// part goes to the back, and others follow the connector that leads into their from part.
// fFromLinePart and fToLinePart must already be up to date.
void TcdLine::AddLineCon(TcdLineCon* aLineCon, int32_t aX, int32_t aY) {
    if (Listed(fConnectors, aLineCon)) return;
    if (aLineCon->FromLinePart() == fFromLinePart) {
        fConnectors.insert(fConnectors.begin(), aLineCon);
    } else if (aLineCon->ToLinePart() == fToLinePart) {
        fConnectors.push_back(aLineCon);
    } else {
        const auto it = std::find_if(fConnectors.begin(), fConnectors.end(), [&](TcdLineCon* c) {
            return c->ToLinePart() == aLineCon->FromLinePart();
        });
        if (it != fConnectors.end())
            fConnectors.insert(it + 1, aLineCon);
        else
            fConnectors.push_back(aLineCon);
    }
    fDiagram->Add(aLineCon, aX, aY, false);
}

void TcdLine::RemoveLineCon(TcdLineCon* aLineCon) {
    Unlist(fConnectors, aLineCon);
}

// Replaces one part by two with a new draggable connector between them, so f - part - t becomes f
// - a - c - b - t. The old part is deleted, and callers must not use it afterwards.
void TcdLine::SplitLinePart(TcdLinePart* aLinePart, int32_t aX, int32_t aY) {
    // The outer parts of a three-part line are the fixed stubs at the elements. Splitting one
    // would put a draggable connector between an element and its auto-positioned connector.
    if (LineType() == lt3PLine && (aLinePart == fFromLinePart || aLinePart == fToLinePart)) return;
    fDiagram->BeginChange();
    RemoveLinePart(aLinePart);
    auto* c = new TcdLineCon(fDiagram, this, false);
    auto* a = new TcdLinePart(fDiagram, this);
    auto* b = new TcdLinePart(fDiagram, this);
    a->SetToConnector(c);
    c->SetFromLinePart(a);
    c->SetToLinePart(b);
    b->SetFromConnector(c);
    a->SetFromConnector(aLinePart->FromConnector());
    b->SetToConnector(aLinePart->ToConnector());
    // The neighbours are pointed at the new parts before the old one is deleted; otherwise
    // ForgetChild would set these links to null and break the chain.
    if (TcdLineCon* f = aLinePart->FromConnector()) f->SetToLinePart(a);
    if (TcdLineCon* t = aLinePart->ToConnector()) t->SetFromLinePart(b);
    // For a line with a single part both tests succeed, and the ends become a and b. This has to
    // precede AddLineCon, which compares against these two pointers.
    if (fFromLinePart == aLinePart) fFromLinePart = a;
    if (fToLinePart == aLinePart) fToLinePart = b;
    AddLinePart(a);
    AddLinePart(b);
    AddLineCon(c, aX, aY);
    aLinePart->SetFromConnector(nullptr);
    aLinePart->SetToConnector(nullptr);
    delete aLinePart;
    CorrectZOrder();
    ResetBounds();
    fDiagram->EndChange();
}

// Joins the two parts around a connector by keeping the first and deleting the second: p - c - q -
// next becomes p - next. A connector without a part on both sides is left as it is.
void TcdLine::RemoveConnector(TcdLineCon* aLinePartConnector) {
    TcdLinePart* p = aLinePartConnector->FromLinePart();
    TcdLinePart* q = aLinePartConnector->ToLinePart();
    if (!p || !q) return;
    TcdLineCon* next = q->ToConnector();
    p->SetToConnector(next);
    if (next)
        next->SetFromLinePart(p);
    else
        fToLinePart = p;
    RemoveLineCon(aLinePartConnector);
    aLinePartConnector->SetFromLinePart(nullptr);
    aLinePartConnector->SetToLinePart(nullptr);
    delete aLinePartConnector;
    RemoveLinePart(q);
    q->SetFromConnector(nullptr);
    q->SetToConnector(nullptr);
    delete q;
    ResetBounds();
}

void TcdLine::RemoveConnectors() {
    fDiagram->BeginChange();
    // Works on a copy, because RemoveConnector erases from fConnectors during the loop.
    // Auto-positioned connectors stay, since a three-part line needs them at its ends.
    const std::vector<TcdLineCon*> connectors = fConnectors;
    for (TcdLineCon* c : connectors)
        if (!c->AutoPosition() && Listed(fConnectors, c)) RemoveConnector(c);
    CorrectZOrder();
    ResetBounds();
    fDiagram->EndChange();
}

// Rebuilds the bends of another line on this one, skipping auto-positioned connectors because this
// line creates its own. aOldLine must not be this line: the loop walks its live connector list,
// which SplitLinePart would change.
void TcdLine::CopyConnectors(TcdLine* aOldLine) {
    for (TcdLineCon* c : aOldLine->Connectors()) {
        if (c->AutoPosition()) continue;
        // Splitting the last part that may be split keeps the bends in order. A plain line goes
        // from index 0 to 1 after the first split; a three-part line starts at 1, the middle part,
        // then uses 2, staying in front of the end stub.
        const ptrdiff_t index = static_cast<ptrdiff_t>(fParts.size()) - 1 - (LineType() == lt3PLine ? 1 : 0);
        if (index < 0 || index >= static_cast<ptrdiff_t>(fParts.size())) continue;
        const QPoint centre = c->CenterPosition();
        SplitLinePart(fParts[static_cast<size_t>(index)], fDiagram->ieXPos(centre.x()),
                      fDiagram->ieYPos(centre.y()));
    }
}

// Finds the points where the line meets its elements. Each element is asked for the point that
// faces a target: the other element if there are no draggable bends, otherwise the nearest
// draggable connector.
void TcdLine::Route() {
    const bool threePart = LineType() == lt3PLine;
    // A three-part line has three parts and two auto-positioned connectors even without bends, so
    // only a fourth part means that the user has added one.
    const bool direct = threePart ? fParts.size() < 4 || fConnectors.size() < 2 : fParts.size() <= 1;
    if (direct) {
        fFromPoint = fFromObject->GetConnectionPoint(this, fToObject->CenterPosition());
        fToPoint = fToObject->GetConnectionPoint(this, fFromPoint);
        double best = Distance(fFromPoint, fToPoint);
        // The ends are improved in turn, each aimed at the other's latest point. Only a strictly
        // shorter distance is accepted, so the points cannot swing back and forth and the loop
        // comes to an end.
        for (bool improved = true; improved;) {
            improved = false;
            const QPoint c = fFromObject->GetConnectionPoint(this, fToPoint);
            if (const double d = Distance(c, fToPoint); d < best) {
                fFromPoint = c;
                best = d;
                improved = true;
            }
            const QPoint d = fToObject->GetConnectionPoint(this, fFromPoint);
            if (const double e = Distance(fFromPoint, d); e < best) {
                fToPoint = d;
                best = e;
                improved = true;
            }
        }
    } else if (threePart) {
        // The outermost connectors are placed from the very points computed here, so they cannot
        // be the targets. With connectors c1, c, c2 both ends aim at index 1, the draggable c.
        fFromPoint = fFromObject->GetConnectionPoint(this, fConnectors[1]->CenterPosition());
        fToPoint = fToObject->GetConnectionPoint(this, fConnectors[fConnectors.size() - 2]->CenterPosition());
    } else {
        TcdLineCon* first = fFromLinePart ? fFromLinePart->ToConnector() : nullptr;
        TcdLineCon* last = fToLinePart ? fToLinePart->FromConnector() : nullptr;
        if (!first) first = fConnectors.front();
        if (!last) last = fConnectors.back();
        fFromPoint = fFromObject->GetConnectionPoint(this, first->CenterPosition());
        fToPoint = fToObject->GetConnectionPoint(this, last->CenterPosition());
    }
}

void TcdLine::DeriveGeometry() {
    // Without both elements, or while the diagram defers routing, the previous end points stay in
    // force.
    if (fFromObject && fToObject && !fDiagram->RoutingDeferred()) Route();
}

// The order matters: the end connectors take their place from the routed points, the parts then
// read the connector centres, and the middle text reads the bounds of a part. Draggable connectors
// keep their position and need no reset here.
void TcdLine::ResetBounds_Children() {
    if (LineType() == lt3PLine && !fConnectors.empty()) {
        fConnectors.front()->ResetBounds();
        if (fConnectors.size() > 1) fConnectors.back()->ResetBounds();
    }
    for (TcdLinePart* p : fParts)
        p->ResetBounds();
    for (TcdLineText* t : {fComment, fMasterCardText, fDetailCardText, fFromComment, fToComment})
        if (t) t->ResetBounds();
    if (fFromObjectCon) fFromObjectCon->ResetBounds();
    if (fToObjectCon) fToObjectCon->ResetBounds();
}

// ---- TcdLinePart

TcdLinePart::TcdLinePart(TcdDiagram* aDiagram, TcdLine* aLine) : TcdObject(aDiagram, ooAuto), fLine(aLine) {
    SetTransparent(true);
}

TcdLinePart::~TcdLinePart() {
    fDestroying = true;
    fLine->ForgetChild(this);
}

// An end joined to a connector sits on its centre. A free end with a connector on the other side
// asks the element for the point facing that connector, and a part with no connectors uses the
// point routed by the line.
QPoint TcdLinePart::FromPoint() const {
    if (fFromConnector) return fFromConnector->CenterPosition();
    if (fToConnector) return fLine->FromObject()->GetConnectionPoint(fLine, fToConnector->CenterPosition());
    return fLine->FromPoint();
}

QPoint TcdLinePart::ToPoint() const {
    if (fToConnector) return fToConnector->CenterPosition();
    if (fFromConnector) return fLine->ToObject()->GetConnectionPoint(fLine, fFromConnector->CenterPosition());
    return fLine->ToPoint();
}

// The bounds are the box around both ends, grown by the draw margin on all sides. From (10, 40) to
// (30, 20) with margin 5 gives left 5, top 15 and a size of 30 by 30.
void TcdLinePart::DeriveGeometry() {
    const QPoint p1 = FromPoint(), p2 = ToPoint();
    const int32_t m = fDiagram->Style().LineDrawMargin();
    const int32_t left = std::min(p1.x(), p2.x()), top = std::min(p1.y(), p2.y());
    SetIntBounds(left - m, top - m, std::abs(p2.x() - p1.x()) + 2 * m, std::abs(p2.y() - p1.y()) + 2 * m);
    // The box loses the direction, so the diagonal is stored apart. In the example above only y
    // decreases, the flags differ, and the part runs from top right to bottom left.
    const bool xDown = p2.x() < p1.x(), yDown = p2.y() < p1.y();
    fSlope = xDown != yDown ? ldTopRight_BottomLeft : ldTopLeft_BottomRight;
}

// Recovers the ends inside the part's own box from its size, margin and slope. S is the upper end,
// which need not be the from end.
void TcdLinePart::SegmentEnds(QPoint& S, QPoint& E) const {
    const int32_t m = fDiagram->Style().LineDrawMargin();
    if (fSlope == ldTopLeft_BottomRight) {
        S = {m, m};
        E = {fIntWidth - m, fIntHeight - m};
    } else {
        S = {fIntWidth - m, m};
        E = {m, fIntHeight - m};
    }
}

// Projects the point onto the segment; t is 0 at S and 1 at E, and anything outside that range
// misses. For S (5, 5), E (25, 5) and the point (15, 8), t is 0.5 and the distance 3, a hit if the
// click margin is at least 3.
bool TcdLinePart::ContainsPoint(int32_t aX, int32_t aY) {
    QPoint S, E;
    SegmentEnds(S, E);
    const double dx = E.x() - S.x(), dy = E.y() - S.y();
    const double len2 = dx * dx + dy * dy;
    // A part of zero length would divide by zero, so it is measured against its single point.
    const double t = len2 == 0 ? 0 : ((aX - S.x()) * dx + (aY - S.y()) * dy) / len2;
    if (t < 0 || t > 1) return false;
    const double px = S.x() + t * dx - aX, py = S.y() + t * dy - aY;
    return std::sqrt(px * px + py * py) <= fDiagram->Style().LineClickMargin();
}

void TcdLinePart::PaintOnCanvas(QPainter* aCanvas) {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    // The scale canvas is shared by the whole diagram, so colour, width and style are set again
    // for each paint.
    c.SetCanvas(aCanvas);
    c.SetPen_Color(fDiagram->Style().LinePenColor());
    c.SetPen_Width(1);
    switch (fLine->LineStyle()) {
    case lsDash:
        c.SetPen_Style(psDash);
        break;
    case lsDot:
        c.SetPen_Style(psDot);
        break;
    case lsDashDot:
        c.SetPen_Style(psDashDot);
        break;
    case lsDashDotDot:
        c.SetPen_Style(psDashDotDot);
        break;
    default:
        c.SetPen_Style(psSolid);
        break;
    }
    QPoint S, E;
    SegmentEnds(S, E);
    c.MoveTo(S.x(), S.y());
    c.LineTo(E.x(), E.y());
}

void TcdLinePart::MouseDown(const TcdMouse& aMouse) {
    if (aMouse.Button == Qt::LeftButton) {
        // The mouse position is relative to this part, so its own offset is added. The split
        // deletes this part, so no member may be used after the call.
        fLine->SplitLinePart(this, aMouse.Pos.x() + Left(), aMouse.Pos.y() + Top());
    } else if (aMouse.Button == Qt::RightButton) {
        fDiagram->CreateLinePopupMenu(this);
        fDiagram->DoPopupMenu(fDiagram->ObjectPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
    }
}

// ---- TcdLineCon

TcdLineCon::TcdLineCon(TcdDiagram* aDiagram, TcdLine* aLine, bool aAutoPosition)
    : TcdDragObject(aDiagram, ooCentered), fLine(aLine) {
    SetAutoPosition(aAutoPosition);
    const TcdStyle& s = aDiagram->Style();
    // The size holds the visible square plus the click area on each side: a width of 6 with an
    // area of 3 gives 12. It is set before the line adds the connector by its centre.
    fIntWidth = s.ConnectorWidth() + 2 * s.ConnectorClickArea();
    fIntHeight = s.ConnectorHeight() + 2 * s.ConnectorClickArea();
    fIntClientRect = {0, 0, fIntWidth, fIntHeight};
}

TcdLineCon::~TcdLineCon() {
    fDestroying = true;
    fLine->ForgetChild(this);
}

// Passes the request to the line, because a connector that moves can also shift the line's end
// points and the other parts.
void TcdLineCon::UpdateBounds() {
    fLine->UpdateBounds();
}

void TcdLineCon::DeriveGeometry() {
    const TcdStyle& s = fDiagram->Style();
    const int32_t w = s.ConnectorWidth() + 2 * s.ConnectorClickArea();
    const int32_t h = s.ConnectorHeight() + 2 * s.ConnectorClickArea();
    // A draggable connector owns its position and only takes its size from the style. An
    // auto-positioned one is computed below from the line's end point.
    if (!fAutoPosition) {
        SetIntBounds(fIntLeft, fIntTop, w, h);
        return;
    }
    QPoint anchor;
    TcdConObject* end = nullptr;
    // The null test stops a connector without a part from matching a line without a first part. An
    // auto-positioned connector that touches neither the first nor the last part is an internal
    // error.
    if (fFromLinePart && fFromLinePart == fLine->FromLinePart()) {
        anchor = fLine->FromPoint();
        end = fLine->FromObject();
    } else if (fToLinePart && fToLinePart == fLine->ToLinePart()) {
        anchor = fLine->ToPoint();
        end = fLine->ToObject();
    } else {
        RaiseInternalError("TcdLineCon.ResetBounds_Internal", "Invalid autoposition line connector.");
    }
    const int32_t l = s.FixedLinePartLength();
    QPoint centre = anchor;
    // Moves straight away from the element's side, which makes the end part meet it at a right
    // angle. Anchor (100, 50) on the top side with length 20 gives centre (100, 30); a size of 12
    // by 12 then starts at (94, 24).
    switch (end->GetObjectSide(fLine, anchor)) {
    case osTop:
        centre.ry() -= l;
        break;
    case osBottom:
        centre.ry() += l;
        break;
    case osLeft:
        centre.rx() -= l;
        break;
    case osRight:
        centre.rx() += l;
        break;
    default:
        break; // no side: the connector sits on the anchor itself
    }
    SetIntBounds(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

void TcdLineCon::ResetBounds_Children() {
    if (fFromLinePart) fFromLinePart->ResetBounds();
    if (fToLinePart) fToLinePart->ResetBounds();
}

void TcdLineCon::PaintOnCanvas(QPainter* aCanvas) {
    // The squares are handles for editing, so they are left out on external canvases, in read-only
    // diagrams and for connectors that cannot be dragged.
    if (fDiagram->PaintOnExternal() || fDiagram->ReadOnly() || fAutoPosition) return;
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsSolid);
    c.SetPen_Style(psSolid);
    c.SetPen_Width(1);
    c.SetBrush_Color(fSelected ? s.ConnectorFillColor_Selected() : s.ConnectorFillColor());
    c.SetPen_Color(fSelected ? s.ConnectorPenColor_Selected() : s.ConnectorPenColor());
    const int32_t a = s.ConnectorClickArea();
    // Only the inner square is drawn; the margin around it stays invisible but belongs to the
    // connector's bounds and makes it easier to hit.
    c.Rectangle(a, a, fIntWidth - a, fIntHeight - a);
}

void TcdLineCon::MouseDown(const TcdMouse& aMouse) {
    if (aMouse.Button == Qt::RightButton) {
        // With several objects selected the menu is for the whole selection, otherwise for this
        // connector. Other buttons go to the base class, which handles dragging.
        if (fDiagram->Selection().Count() > 1) {
            fDiagram->DoSelectionPopupMenu(aMouse.Pos.x(), aMouse.Pos.y(), this);
        } else {
            fDiagram->CreateLineConPopupMenu(this);
            fDiagram->DoPopupMenu(fDiagram->ObjectPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        }
        return;
    }
    TcdDragObject::MouseDown(aMouse);
}

} // namespace vor
