/*
 * Keeps each element's geometry in internal units and turns it into device bounds through the
 * diagram's scale. SetPosition and Resize both store through SetIntBounds, which ends in
 * PlaceControl; painting and hit tests then read the results. Elements register with the diagram
 * on construction and withdraw from the selection, scroll box and diagram on destruction.
 * Connectable elements also hold a list of lines, each line entered at both of its ends, and pass
 * every bounds reset on to them. Draggable elements turn mouse events into selection changes and
 * drag modes of the scroll box.
 */
#include "diagram/object.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "diagram/diagram.hpp"
#include "diagram/line.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "diagram/style.hpp"
#include "diagram/text_plane.hpp"

namespace vor {

// ---- TcdObject

TcdObject::TcdObject(TcdDiagram* aDiagram, TcdObjectOrigin aOrigin)
    : fDiagram(aDiagram), fScrollbox(aDiagram->Scrollbox()), fOrigin(aOrigin) {
    fDiagram->Register(this);
}

TcdObject::~TcdObject() {
    // Set before anything else, so that a Paint arriving during the teardown returns without
    // reaching PaintOnCanvas.
    fDestroying = true;
    fDiagram->Selection().Forget(this);
    // Cleared directly and not through SetSelected, which could raise the element and request a
    // repaint while it is being unlisted.
    fSelected = false;
    if (fScrollbox) fScrollbox->ForgetObject(this);
    if (fDiagram->ActiveObject() == this) fDiagram->SetActiveObject(nullptr);
    fDiagram->Unregister(this);
}

// The scroll position is subtracted on each read, so scrolling needs no update of the stored
// bounds: fDevLeft 500 with a scroll of 120 gives 380.
int32_t TcdObject::Left() const noexcept {
    return fDevLeft - fDiagram->ScrollPosition().x();
}
int32_t TcdObject::Top() const noexcept {
    return fDevTop - fDiagram->ScrollPosition().y();
}

void TcdObject::SetVisible(bool aVisible) {
    if (fVisible == aVisible) return;
    fVisible = aVisible;
    Invalidate();
}

void TcdObject::Paint(QPainter& aPainter) {
    if (fDestroying) return;
    // The element stays the active object after Paint returns, which is why the destructor must
    // clear that pointer if it still refers to this element.
    fDiagram->SetActiveObject(this);
    PaintOnCanvas(&aPainter);
}

void TcdObject::SetSelected(bool aSelected) {
    if (fSelected == aSelected) return;
    fSelected = aSelected;
    // Raises the element only when it is the sole selection; members of a larger selection keep
    // their stacking order.
    if (aSelected && fDiagram->Selection().Count() == 1) CorrectZOrder();
    Invalidate();
}

bool TcdObject::ContainsPoint(int32_t aX, int32_t aY) {
    return fIntClientRect.Contains(QPoint(aX, aY));
}

void TcdObject::UpdateBounds() {
    ResetBounds();
}

// The element's own geometry is derived first, so that ResetBounds_Children can build on finished
// values.
void TcdObject::ResetBounds() {
    DeriveGeometry();
    ResetBounds_Children();
}

void TcdObject::CorrectZOrder() {
    BringToFront();
}

void TcdObject::NotifyChanged() {
    fDiagram->Changed();
}

void TcdObject::LoadFromStream(TStream& aStream) {
    (void)aStream;
}
void TcdObject::SaveToStream(TStream& aStream) {
    (void)aStream;
}

bool TcdObject::AcceptsTranslate(QPoint aDelta) {
    (void)aDelta;
    return true;
}

bool TcdObject::AcceptsResize(const TRect& aNewRect) {
    (void)aNewRect;
    return true;
}

void TcdObject::SetPosition(int32_t aX, int32_t aY) {
    // The point means the top-left corner for ooUpperLeft and the centre for ooCentered: a centre
    // at internal x 300 with width 100 stores left 250. An ooAuto element ignores the point and
    // only has its bounds updated.
    if (fOrigin == ooUpperLeft)
        SetIntBounds(fDiagram->eiXPos(aX), fDiagram->eiYPos(aY), fIntWidth, fIntHeight);
    else if (fOrigin == ooCentered)
        SetIntBounds(fDiagram->eiXPos(aX) - fIntWidth / 2, fDiagram->eiYPos(aY) - fIntHeight / 2, fIntWidth,
                     fIntHeight);
    UpdateBounds();
}

void TcdObject::SetIntBounds(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight) {
    fIntLeft = aLeft;
    fIntTop = aTop;
    fIntWidth = aWidth;
    fIntHeight = aHeight;
    fIntClientRect = {0, 0, aWidth, aHeight};
    PlaceControl();
}

void TcdObject::PlaceControl() {
    const TMulDiv s = fDiagram->ScaleMD();
    const int32_t left = MulDiv(fIntLeft, s.M, s.D), top = MulDiv(fIntTop, s.M, s.D);
    const int32_t width = fDiagram->ieWidth(fIntWidth), height = fDiagram->ieHeight(fIntHeight);
    // Unchanged device bounds end here without a repaint. Internal geometry can change by less
    // than a device pixel, and repeated resets often change nothing.
    if (left == fDevLeft && top == fDevTop && width == fDevWidth && height == fDevHeight) return;
    fDevLeft = left;
    fDevTop = top;
    fDevWidth = width;
    fDevHeight = height;
    Invalidate();
}

bool TcdObject::HitTest(QPoint aPoint) {
    if (fDiagram->ReadOnly() || !fClickable || !fVisible) return false;
    // The point arrives in device pixels and is converted first, because ContainsPoint and its
    // overrides work in element-relative internal units.
    return ContainsPoint(fDiagram->eiX(aPoint.x()), fDiagram->eiY(aPoint.y()));
}

void TcdObject::Invalidate() {
    if (fScrollbox && fVisible) fDiagram->Invalidate();
}

void TcdObject::BringToFront() {
    fDiagram->RaiseZ(this);
}

void TcdObject::Translate(QPoint aDelta) {
    // SetPosition expects the centre of an ooCentered element, so half the size is added back:
    // left 40, width 20 and a delta of 5 pass 55, which puts the left edge at 45.
    if (fOrigin == ooUpperLeft)
        SetPosition(Left() + aDelta.x(), Top() + aDelta.y());
    else if (fOrigin == ooCentered)
        SetPosition(Left() + aDelta.x() + Width() / 2, Top() + aDelta.y() + Height() / 2);
    NotifyChanged();
}

void TcdObject::Resize(const TRect& aRect) {
    // The rectangle is already in content coordinates, hence eiX and eiY here and not the eiXPos
    // and eiYPos that SetPosition uses for client coordinates.
    if (fOrigin != ooAuto)
        SetIntBounds(fDiagram->eiX(aRect.Left), fDiagram->eiY(aRect.Top), fDiagram->eiX(aRect.Width()),
                     fDiagram->eiY(aRect.Height()));
    NotifyChanged();
}

void TcdObject::Select() {
    fDiagram->Selection().Clear();
    fDiagram->Selection().Add(this);
}

TcdObjectSide TcdObject::GetObjectSide(TcdLine* aLine, QPoint aPoint) {
    (void)aLine;
    // Each test looks at one coordinate only, within the margin m: with left edge 100 and m 5, any
    // point with x from 95 to 105 is osLeft, whatever its y. The vertical edges are tested first,
    // so a corner counts as left or right, not top or bottom.
    const int32_t m = fDiagram->Style().ScaleMargin();
    if (std::abs(aPoint.x() - fIntLeft) <= m) return osLeft;
    if (std::abs(aPoint.x() - (fIntLeft + fIntWidth)) <= m) return osRight;
    if (std::abs(aPoint.y() - fIntTop) <= m) return osTop;
    if (std::abs(aPoint.y() - (fIntTop + fIntHeight)) <= m) return osBottom;
    return osNone;
}

TcdPlane* TcdObject::GetPlane() {
    return GetPlane(fDiagram->Planes());
}

TcdPlane* TcdObject::GetPlane(const std::vector<TcdPlane*>& aPlanes) {
    const TRect bounds = BoundsRect();
    for (TcdPlane* plane : aPlanes)
        if (plane != this && plane->BoundsRect().Overlaps(bounds)) return plane;
    return nullptr;
}

// ---- TcdConObject

TcdConObject::TcdConObject(TcdDiagram* aDiagram, TcdObjectOrigin aOrigin) : TcdObject(aDiagram, aOrigin) {}

TcdConObject::~TcdConObject() {
    fDestroying = true;
    // each line unregisters itself from both ends while it is freed
    const std::vector<TcdLine*> lines = fLines;
    for (TcdLine* line : lines)
        delete line;
    fLines.clear();
    fConnectionPoints.clear();
}

void TcdConObject::ResetBounds() {
    // Own bounds come before the lines, whose ends depend on where this element and its connection
    // points lie.
    TcdObject::ResetBounds();
    for (TcdLine* line : fLines)
        line->ResetBounds();
}

QPoint TcdConObject::GetConnectionPoint(TcdLine* aLine, QPoint aPoint) {
    return GetNearestConnectionPoint(*this, fConnectionPoints, aPoint, aLine);
}

void TcdConObject::DeleteConnectionPoints() {
    fConnectionPoints.clear();
}

void TcdConObject::AddConnectionPoint(int32_t aX, int32_t aY) {
    AddConnectionPoint(fConnectionPoints, aX, aY);
}

void TcdConObject::AddConnectionPoint(TcdPointList& aList, int32_t aX, int32_t aY) {
    aList.push_back(std::make_unique<TcdPoint>(aX, aY));
}

QPoint TcdConObject::GetNearestConnectionPoint(const TcdConObject& aConObject, const TcdPointList& aPoints,
                                               QPoint aTarget, TcdLine* aLine) {
    (void)aLine;
    QPoint best;
    int64_t bestDistance = 0;
    bool first = true;
    // squared distances order the points as the distances do
    for (const auto& point : aPoints) {
        const QPoint p(point->X() + aConObject.IntLeft(), point->Y() + aConObject.IntTop());
        // The products are formed in 64 bits, since a difference of 50000 already squares to
        // 2500000000, beyond the 32-bit range.
        const int64_t dx = p.x() - aTarget.x(), dy = p.y() - aTarget.y();
        const int64_t distance = dx * dx + dy * dy;
        // The flag lets the first point in whatever its distance; after that the strict comparison
        // keeps the earlier of two equals.
        if (first || distance < bestDistance) {
            best = p;
            bestDistance = distance;
            first = false;
        }
    }
    return best;
}

TcdLine* TcdConObject::ConnectTo(TcdConObject* aConObject, std::unique_ptr<TcdLineConData> aConData) {
    return ConnectTo(aConObject, "", std::move(aConData));
}

TcdLine* TcdConObject::ConnectTo(TcdConObject* aConObject, const std::string& aComment,
                                 std::unique_ptr<TcdLineConData> aConData) {
    // The line takes over aConData. It is entered at both ends before its comment and z order are
    // set, so aConObject must not be null.
    auto* line = new TcdLine(fDiagram, this, aConObject, std::move(aConData));
    line->LoadFromData();
    AddLine(line);
    aConObject->AddLine(line);
    line->SetCommentStr(aComment);
    line->CorrectZOrder();
    return line;
}

TcdLine* TcdConObject::ConnectedTo(TcdConObject* aConObject) const {
    // Finds only lines that lead to aConObject; one running from it to this element does not
    // match.
    for (TcdLine* line : fLines)
        if (line->ToObject() == aConObject) return line;
    return nullptr;
}

TcdLine* TcdConObject::ConnectedTo(TcdConObject* aConObject, const std::string& aCommentStr) const {
    for (TcdLine* line : fLines)
        if (line->ToObject() == aConObject && line->CommentStr() == aCommentStr) return line;
    return nullptr;
}

void TcdConObject::DisconnectFrom(TcdConObject* aConObject) {
    // Works on a copy because deleting a line removes it from fLines. Unlike ConnectedTo, the loop
    // below matches either end, so direction does not matter.
    const std::vector<TcdLine*> lines = fLines;
    for (TcdLine* line : lines)
        if (line->FromObject() == aConObject || line->ToObject() == aConObject) delete line;
}

void TcdConObject::DisconnectFromAll() {
    const std::vector<TcdLine*> lines = fLines;
    for (TcdLine* line : lines)
        delete line;
}

void TcdConObject::AddLine(TcdLine* aLine) {
    // A line from an element to itself is offered twice by ConnectTo. Were it listed twice, the
    // loops that delete lines from a copy of the list would delete it twice.
    if (std::find(fLines.begin(), fLines.end(), aLine) != fLines.end()) return;
    fLines.push_back(aLine);
    fDiagram->Add(aLine);
}

void TcdConObject::RemoveLine(TcdLine* aLine) {
    const auto it = std::find(fLines.begin(), fLines.end(), aLine);
    if (it != fLines.end()) fLines.erase(it);
}

bool TcdConObject::IsReferenced() const {
    // Only incoming lines count, including one from the element to itself.
    return std::any_of(fLines.begin(), fLines.end(), [&](TcdLine* l) { return l->ToObject() == this; });
}

// ---- TcdDragObject

void TcdDragObject::MouseDown(const TcdMouse& aMouse) {
    if (aMouse.Button != Qt::LeftButton || !fScrollbox) return;
    const TcdStyle& style = fDiagram->Style();
    const TShiftState child = style.ChildSelectKey(), multi = style.MultiSelectKey();
    // A zero key mask must be tested first, as masking with zero would otherwise match every
    // press.
    if ((child && (aMouse.Shift & child) == child) || (aMouse.Shift & Qt::AltModifier)) return;
    TcdSelection& selection = fDiagram->Selection();
    if (multi && (aMouse.Shift & multi) == multi) {
        selection.Toggle(this);
        if (!Selected()) fScrollbox->SetDragMode(dmNone);
    } else if (!Selected()) {
        selection.Clear();
        selection.Add(this);
    }
    if (!aMouse.DoubleClick && fScrollbox->DragMode() == dmNone) fScrollbox->SetDragMode(dmSelecting);
    // The event position is relative to the element; adding Left and Top makes it a client
    // position: (3, 4) in an element at (100, 50) becomes (103, 54).
    fScrollbox->SetMouseDownPosition(aMouse.Pos + QPoint(Left(), Top()));
}

void TcdDragObject::MouseMove(const TcdMouse& aMouse) {
    if (!fScrollbox) return;
    // The drag starts with the first move after the press, so a plain click never leaves
    // dmSelecting here.
    if (fScrollbox->DragMode() == dmSelecting) fScrollbox->SetDragMode(dmDragging);
    TcdMouse m = aMouse;
    m.Pos += QPoint(Left(), Top());
    fScrollbox->DoMouseMove(m);
}

void TcdDragObject::MouseUp(const TcdMouse& aMouse) {
    if (!fScrollbox) return;
    TcdMouse m = aMouse;
    m.Pos += QPoint(Left(), Top());
    fScrollbox->DoMouseUp(m);
}

} // namespace vor
