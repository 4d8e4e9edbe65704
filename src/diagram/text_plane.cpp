/*
 * Measures, paints, stores and moves free texts and planes, and leaves the general drag and
 * selection handling to TcdDragObject. A plane keeps no list of what lies on it: GetObjectsOnPlane
 * works it out on each call, and Translate and Resize compare the lists from before and after the
 * change. ForEachObject walks such lists, because an action on one element may free or create
 * others. Two process-wide defaults carry the last font and fill colour given to the setters over
 * to new elements, while loading from a stream leaves them alone. Saving and loading must keep the
 * same field order.
 */
#include "diagram/text_plane.hpp"

#include <algorithm>

#include "core/streams.hpp"
#include "diagram/diagram.hpp"
#include "diagram/element_types.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"

namespace vor {

TColor& LastPlaneColor() {
    static TColor color = 16579839;
    return color;
}

std::optional<TcdTextFont>& LastTextFont() {
    static std::optional<TcdTextFont> font;
    return font;
}

// ---- TcdText

TcdText::TcdText(TcdDiagram* aDiagram) : TcdDragObject(aDiagram, ooUpperLeft) {
    // Until a font has been set somewhere, new texts take name and colour from the diagram's style
    // but a height of their own.
    if (LastTextFont())
        fFont = *LastTextFont();
    else
        fFont = {aDiagram->Style().TextFontName(), -16, aDiagram->Style().TextFontColor(), 0};
}

void TcdText::SetText(const std::string& aText) {
    fText = aText;
    ResetBounds();
}

void TcdText::SetFont(const TcdTextFont& aFont) {
    fFont = aFont;
    LastTextFont() = aFont;
}

// The scale canvas is shared by the diagram's elements, so the font is set anew before each
// measuring and each painting; using one method for both keeps the bounds in step with the drawn
// text.
void TcdText::ApplyFont() {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetFont_Name(fFont.Name);
    c.SetFont_Height(fDiagram->eiFontHeight(fFont.Height) * 5);
    c.SetFont_Color(fFont.Color);
    c.SetFont_Style(fFont.Style);
}

void TcdText::DeriveGeometry() {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    // Measuring happens outside a paint event, so no painter is attached. The font has to be
    // applied before TextWidth and TextHeight are asked.
    c.SetCanvas(nullptr);
    ApplyFont();
    // The 4 extra units are a border of 2 on each side, matching the offset (2, 2) at which
    // PaintOnCanvas puts the text.
    SetIntBounds(fIntLeft, fIntTop, c.TextWidth(fText) + 4, c.TextHeight(fText) + 4);
}

void TcdText::PaintOnCanvas(QPainter* aCanvas) {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsClear);
    ApplyFont();
    // The brush fills the background behind the letters: clear normally, solid in the selection
    // colour when selected.
    if (fSelected) {
        c.SetBrush_Style(bsSolid);
        c.SetBrush_Color(fDiagram->Style().FillColor_Selected());
    }
    c.TextOut(2, 2, fText);
}

void TcdText::SaveToStream(TStream& aStream) {
    TcdDragObject::SaveToStream(aStream);
    WriteStringToStream(aStream, fText);
    aStream.WriteInt32(fIntLeft);
    aStream.WriteInt32(fIntTop);
    WriteStringToStream(aStream, fFont.Name);
    aStream.WriteInt32(fFont.Height);
    aStream.WriteByte(fFont.Style);
}

void TcdText::LoadFromStream(TStream& aStream) {
    TcdDragObject::LoadFromStream(aStream);
    SetText(ReadStringFromStream(aStream));
    const int32_t left = ReadCoordinateFromStream(aStream);
    const int32_t top = ReadCoordinateFromStream(aStream);
    // The size is not stored; DeriveGeometry computes it from text and font, so only the position
    // matters here.
    SetIntBounds(left, top, 0, 0);
    // Written straight into fFont, since SetFont would also make the loaded font the default for
    // new texts.
    fFont.Name = ReadStringFromStream(aStream);
    fFont.Height = ReadFontHeightFromStream(aStream);
    // Keeps the four style bits and drops whatever else the byte holds.
    fFont.Style = ReadByteFromStream(aStream) & 0x0F;
}

void TcdText::MouseDown(const TcdMouse& aMouse) {
    // With two or more elements selected the right click goes on to the base class instead of
    // opening the menu of this one text.
    if (aMouse.Button == Qt::RightButton && fDiagram->Selection().Count() <= 1) {
        fDiagram->CreateTextPopupMenu(this);
        fDiagram->DoPopupMenu(fDiagram->ObjectPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        return;
    }
    TcdDragObject::MouseDown(aMouse);
}

// ---- TcdPlane

TcdPlane::TcdPlane(TcdDiagram* aDiagram)
    : TcdDragObject(aDiagram, ooUpperLeft), fFillColor(LastPlaneColor()) {
    fIntWidth = 400;
    fIntHeight = 400;
    fIntClientRect = {0, 0, 400, 400};
}

void TcdPlane::SetFillColor(TColor aColor) {
    fFillColor = aColor;
    LastPlaneColor() = aColor;
}

// Border zones are 4 device pixels wide. On a plane of 100 x 60 the inner area runs from 4 to 96
// and from 4 to 56: (98, 30) resizes horizontally, (50, 58) vertically and the corner (98, 58)
// both ways.
TfrSizeOption TcdPlane::GetSizeOption(int32_t aX, int32_t aY) const {
    const TRect inner{4, 4, fDevWidth - 4, fDevHeight - 4};
    if (inner.Contains(QPoint(aX, aY))) return frsoNone;
    if (aX <= inner.Left || aX >= inner.Right)
        return inner.Top < aY && aY < inner.Bottom ? frsoHorizontally : frsoBoth;
    if (aY <= inner.Top || aY >= inner.Bottom) return frsoVertically;
    return frsoNone;
}

std::vector<TcdDragObject*> TcdPlane::GetObjectsOnPlane() {
    // The plane list is fetched once and handed to each GetPlane call; an element is on this plane
    // when GetPlane picks this one among them all.
    const std::vector<TcdPlane*> planes = fDiagram->Planes();
    std::vector<TcdDragObject*> list;
    for (TcdObject* o : fDiagram->Components()) {
        auto* drag = dynamic_cast<TcdDragObject*>(o);
        // Planes never count as lying on a plane, and an element already being destroyed must not
        // be handed to an action.
        if (!drag || dynamic_cast<TcdPlane*>(o) || drag->fDestroying) continue;
        if (drag->GetPlane(planes) == this) list.push_back(drag);
    }
    return list;
}

void TcdPlane::ForEachObject(const std::vector<TcdDragObject*>& aList,
                             const std::function<void(TcdDragObject*)>& aAction) {
    // Pointers in aList may go stale while actions run, so each is only compared with the current
    // components until it is found there. Say the list is A, B, C and the action on A frees B: the
    // count changes, a new pass takes a fresh snapshot, A is skipped as handled, B is no longer
    // found and C gets its turn.
    std::vector<TcdDragObject*> handled;
    for (bool changed = true; changed;) {
        changed = false;
        const std::vector<TcdObject*> snapshot = fDiagram->Components();
        auto inSnapshot = [&](TcdObject* o) {
            return std::find(snapshot.begin(), snapshot.end(), o) != snapshot.end();
        };
        for (TcdDragObject* o : aList) {
            if (std::find(handled.begin(), handled.end(), o) != handled.end() || !inSnapshot(o)) continue;
            handled.push_back(o);
            const size_t count = fDiagram->ComponentCount();
            aAction(o);
            if (fDiagram->ComponentCount() != count) {
                changed = true;
                break;
            }
        }
    }
}

void TcdPlane::SetSelected(bool aSelected) {
    const bool was = fSelected;
    TcdDragObject::SetSelected(aSelected);
    // A plane that loses its selection has the stacking order put right again; this is left out
    // during destruction. The old state must be read before the base call overwrites it.
    if (was && !aSelected && !fDestroying) fDiagram->CorrectZOrder();
}

// Refuses only a new overlap. A plane that already overlaps another may still move or change size
// over it, otherwise the two could never be pulled apart.
bool TcdPlane::RefusedBy(const TRect& aCandidate) {
    const TRect current = BoundsRect();
    for (TcdPlane* other : fDiagram->Planes()) {
        if (other == this) continue;
        const TRect b = other->BoundsRect();
        if (b.Overlaps(aCandidate) && !b.Overlaps(current)) return true;
    }
    return false;
}

bool TcdPlane::AcceptsTranslate(QPoint aDelta) {
    return !RefusedBy(BoundsRect().Translated(aDelta));
}

bool TcdPlane::AcceptsResize(const TRect& aNewRect) {
    return !RefusedBy(aNewRect);
}

void TcdPlane::Translate(QPoint aDelta) {
    // Collected before the plane moves, because afterwards the elements left behind would no
    // longer be found on it.
    const std::vector<TcdDragObject*> before = GetObjectsOnPlane();
    TcdDragObject::Translate(aDelta);
    fDiagram->BeginChange();
    ForEachObject(before, [&](TcdDragObject* o) { o->Translate(aDelta); });
    fDiagram->EndChange();
    const std::vector<TcdDragObject*> after = GetObjectsOnPlane();
    // Elements the plane has slid under stay where they are, but are notified because their plane
    // is now a different one.
    std::vector<TcdDragObject*> entered;
    for (TcdDragObject* o : after)
        if (std::find(before.begin(), before.end(), o) == before.end()) entered.push_back(o);
    ForEachObject(entered, [](TcdDragObject* o) { o->NotifyChanged(); });
}

void TcdPlane::Resize(const TRect& aRect) {
    const std::vector<TcdDragObject*> before = GetObjectsOnPlane();
    TcdDragObject::Resize(aRect);
    const std::vector<TcdDragObject*> after = GetObjectsOnPlane();
    // Resizing moves no element. Those that dropped off the plane and those newly covered by it
    // are both notified, the rest are left alone.
    std::vector<TcdDragObject*> moved;
    for (TcdDragObject* o : before)
        if (std::find(after.begin(), after.end(), o) == after.end()) moved.push_back(o);
    for (TcdDragObject* o : after)
        if (std::find(before.begin(), before.end(), o) == before.end()) moved.push_back(o);
    ForEachObject(moved, [](TcdDragObject* o) { o->NotifyChanged(); });
}

void TcdPlane::DeriveGeometry() {
    SetIntBounds(fIntLeft, fIntTop, fIntWidth, fIntHeight);
}

void TcdPlane::PaintOnCanvas(QPainter* aCanvas) {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Color(fFillColor);
    c.SetPen_Color(clBlack);
    c.SetPen_Width(1);
    // A selected plane shows as a cross-hatch with a dashed border.
    c.SetBrush_Style(fSelected ? bsDiagCross : bsSolid);
    c.SetPen_Style(fSelected ? psDashDotDot : psSolid);
    c.Rectangle(0, 0, fIntWidth, fIntHeight);
}

void TcdPlane::SaveToStream(TStream& aStream) {
    TcdDragObject::SaveToStream(aStream);
    aStream.WriteInt32(fIntLeft);
    aStream.WriteInt32(fIntTop);
    aStream.WriteInt32(fIntWidth);
    aStream.WriteInt32(fIntHeight);
    aStream.WriteByte(fPrintable ? 1 : 0);
    aStream.WriteInt32(fFillColor);
}

void TcdPlane::LoadFromStream(TStream& aStream) {
    TcdDragObject::LoadFromStream(aStream);
    const int32_t left = ReadCoordinateFromStream(aStream);
    const int32_t top = ReadCoordinateFromStream(aStream);
    const int32_t width = ReadSizeFromStream(aStream);
    const int32_t height = ReadSizeFromStream(aStream);
    SetPrintable(ReadByteFromStream(aStream) != 0);
    // Assigned directly, so that loading a diagram does not change the colour of the next new
    // plane.
    fFillColor = ReadInt32FromStream(aStream);
    SetIntBounds(left, top, width, height);
}

void TcdPlane::MouseDown(const TcdMouse& aMouse) {
    // Resizing starts only with the left button alone and no modifier key; the press still reaches
    // the base class below.
    if (aMouse.Button == Qt::LeftButton && aMouse.Buttons == Qt::LeftButton &&
        aMouse.Shift == Qt::NoModifier && fScrollbox) {
        const TfrSizeOption zone = GetSizeOption(aMouse.Pos.x(), aMouse.Pos.y());
        if (zone != frsoNone) fScrollbox->StartResizing(aMouse.Pos, this, zone);
    }
    if (aMouse.Button == Qt::RightButton && fDiagram->Selection().Count() <= 1) {
        fDiagram->CreatePlanePopupMenu(this);
        fDiagram->DoPopupMenu(fDiagram->ObjectPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        return;
    }
    TcdDragObject::MouseDown(aMouse);
}

void TcdPlane::MouseMove(const TcdMouse& aMouse) {
    if (fScrollbox) {
        switch (GetSizeOption(aMouse.Pos.x(), aMouse.Pos.y())) {
        case frsoHorizontally:
            fScrollbox->SetLastScreenCursor(Qt::SizeHorCursor);
            break;
        case frsoVertically:
            fScrollbox->SetLastScreenCursor(Qt::SizeVerCursor);
            break;
        case frsoBoth:
            fScrollbox->SetLastScreenCursor(Qt::SizeAllCursor);
            break;
        default:
            // The arrow returns only while no drag is running, so a drag keeps its own cursor when
            // it passes over the plane's interior.
            if (fScrollbox->DragMode() == dmNone) fScrollbox->SetScreenCursor(Qt::ArrowCursor);
            break;
        }
    }
    TcdDragObject::MouseMove(aMouse);
}

void TcdPlane::MouseLeave() {
    if (fScrollbox) fScrollbox->SetScreenCursor(Qt::ArrowCursor);
}

} // namespace vor
