/*
 * Turns mouse events on the viewport into gestures and paints the diagram with the focus rectangle
 * on top. Press looks up the element under the pointer and keeps it in fCaptured. Moves and the
 * release go to that element while it is captured, otherwise to DoMouseMove and DoMouseUp, which
 * act according to fDragMode. The focus rectangle tracks the gesture, and DoMouseUp applies its
 * result to the selection. Selecting and resizing keep their points in content coordinates, that
 * is client plus scroll position, so they stay on the content while the timer scrolls.
 */
#include "diagram/scroll_box.hpp"

#include <QHelpEvent>
#include <QToolTip>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "diagram/diagram.hpp"
#include "diagram/object.hpp"
#include "diagram/selection.hpp"
#include "diagram/style.hpp"

namespace vor {

// ---- TcdFocusRect

void TcdFocusRect::SetVisible(bool aVisible) {
    fVisible = aVisible;
    // Repaints even when the flag keeps its value, because the update methods move the rectangle
    // between a false and a true call. Qt merges the queued updates, so the pair costs one paint.
    fScrollBox.viewport()->update();
}

// A drag keeps its rectangle in client coordinates and returns it as it is. The other gestures
// store content points, so the current scroll is taken off here and the rectangle follows the
// content.
TRect TcdFocusRect::Rect() const {
    if (fDragging) return fCurrentRect;
    const QPoint scroll = fScrollBox.ScrollPosition();
    return SpannedRect(fStartPoint - scroll, fEndPoint - scroll);
}

void TcdFocusRect::ActivateSelecting(QPoint aStartPoint) {
    fDragging = false;
    fStartPoint = fEndPoint = aStartPoint + fScrollBox.ScrollPosition();
    SetVisible(true);
    fActivated = true;
}

void TcdFocusRect::UpdateSelecting(QPoint aEndPoint) {
    SetVisible(false);
    fEndPoint = aEndPoint + fScrollBox.ScrollPosition();
    // The selection is brought up to date on each move, so the user sees what is picked before the
    // button is released.
    if (TcdDiagram* d = fScrollBox.Diagram()) d->Selection().SelectObjectsInRect(Rect());
    SetVisible(true);
}

// Takes both arguments in client coordinates. fDragPoint keeps the grip, the distance from the
// corner to the pointer, so that the rectangle does not jump to the pointer on the first move.
void TcdFocusRect::ActivateDragging(const TRect& aDragRect, QPoint aDragPoint) {
    fDragging = true;
    fStartPoint = TopLeft(aDragRect);
    fEndPoint = {aDragRect.Right, aDragRect.Bottom};
    fStartScrollBar = fScrollBox.ScrollPosition();
    fDragPoint = aDragPoint - TopLeft(aDragRect);
    fWidth = aDragRect.Width();
    fHeight = aDragRect.Height();
    fCurrentRect = aDragRect;
    fDelta = {0, 0};
    fActivated = true;
}

void TcdFocusRect::UpdateDragging(QPoint aDragPoint) {
    SetVisible(false);
    const QPoint topLeft = aDragPoint - fDragPoint;
    const TRect r = TRect::FromBounds(topLeft.x(), topLeft.y(), fWidth, fHeight);
    // The distance moved in content coordinates, scrolling included. With the corner at x 100,
    // scroll 0 and a grip of 10, a pointer at 130 after scrolling by 20 gives 120 + 20 - 100 - 0 =
    // 40.
    fDelta = topLeft + fScrollBox.ScrollPosition() - fStartPoint - fStartScrollBar;
    TcdDiagram* d = fScrollBox.Diagram();
    fScrollBox.SetScreenCursor(d && d->Selection().AcceptsTranslate(fDelta) ? Qt::DragMoveCursor
                                                                            : Qt::ForbiddenCursor);
    fCurrentRect = r;
    SetVisible(true);
}

// Makes fStartPoint the fixed corner and fEndPoint the one that follows the pointer. An axis that
// the size option leaves out keeps both of its edges.
void TcdFocusRect::ActivateResizing(QPoint aStartPoint, TcdObject* aObject, TfrSizeOption aSizeOption) {
    fDragging = false;
    fSizeOption = aSizeOption;
    const TRect b = aObject->BoundsRect();
    fStartPoint = TopLeft(b);
    fEndPoint = {b.Right, b.Bottom};
    if (aSizeOption == frsoHorizontally || aSizeOption == frsoBoth) {
        // The edge nearer the press is the one that moves. In an element 80 wide, a press at x 10
        // is below 40, so the right edge is fixed and the left edge follows.
        const bool leftHalf = aStartPoint.x() < aObject->Width() / 2;
        fStartPoint.setX(leftHalf ? b.Right : b.Left);
        fEndPoint.setX(leftHalf ? b.Left : b.Right);
    }
    if (aSizeOption == frsoVertically || aSizeOption == frsoBoth) {
        const bool topHalf = aStartPoint.y() < aObject->Height() / 2;
        fStartPoint.setY(topHalf ? b.Bottom : b.Top);
        fEndPoint.setY(topHalf ? b.Top : b.Bottom);
    }
    // BoundsRect is in client coordinates, so the scroll is added only after both corners are
    // chosen.
    fStartPoint += fScrollBox.ScrollPosition();
    fEndPoint += fScrollBox.ScrollPosition();
    SetVisible(true);
    fActivated = true;
}

void TcdFocusRect::UpdateResizing(QPoint aEndPoint) {
    SetVisible(false);
    const QPoint scroll = fScrollBox.ScrollPosition();
    if (fSizeOption == frsoHorizontally || fSizeOption == frsoBoth)
        fEndPoint.setX(aEndPoint.x() + scroll.x());
    if (fSizeOption == frsoVertically || fSizeOption == frsoBoth) fEndPoint.setY(aEndPoint.y() + scroll.y());
    TcdDiagram* d = fScrollBox.Diagram();
    // The remembered cursor comes back as soon as the size is acceptable again. SetScreenCursor
    // leaves that memory alone, so the forbidden cursor is only temporary.
    fScrollBox.SetScreenCursor(d && d->Selection().AcceptsResize(Rect()) ? fScrollBox.LastScreenCursor()
                                                                         : Qt::ForbiddenCursor);
    SetVisible(true);
}

// Clears the rectangle's state without applying anything. DoMouseUp has to read the rectangle
// before calling this, as it tests Visible and Activated.
void TcdFocusRect::Deactivate() {
    SetVisible(false);
    fActivated = false;
    fDragging = false;
    fScrollBox.SetScreenCursor(Qt::ArrowCursor);
}

// ---- TcdScrollTimer

TcdScrollTimer::TcdScrollTimer(TcdScrollBox& aScrollBox) : fScrollBox(aScrollBox) {
    // One millisecond between ticks, so scrolling goes on while the pointer rests outside and
    // sends no move events.
    fTimer.setInterval(1);
    QObject::connect(&fTimer, &QTimer::timeout, &fTimer, [this] { Tick(); });
}

void TcdScrollTimer::Tick() {
    QPoint p = fScrollBox.ScrollPosition();
    if (fHInc != 0) p.rx() += fHInc;
    if (fVInc != 0) p.ry() += fVInc;
    // The scroll bars clamp the values to their ranges, so ticks at either end change nothing. The
    // timer itself runs until Stop is called.
    fScrollBox.SetScrollPosition(p);
}

// ---- TcdScrollBox

TcdScrollBox::TcdScrollBox(QWidget* aParent) : QAbstractScrollArea(aParent) {
    fFocusRect = std::make_unique<TcdFocusRect>(*this);
    fScrollTimer = std::make_unique<TcdScrollTimer>(*this);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    viewport()->setPalette(palette);
    // Without tracking, Qt sends moves only while a button is held, and the hover branch of
    // mouseMoveEvent would not run.
    viewport()->setMouseTracking(true);
    UpdateRanges();
}

// Deletes whatever pointer SetDiagram stored last, so that diagram must come from new and must not
// be freed elsewhere while it is still set here. It goes first, while the focus rectangle and the
// timer still exist.
TcdScrollBox::~TcdScrollBox() {
    // a diagram made on this scroll box belongs to it
    delete fDiagram;
    fDiagram = nullptr;
    fScrollTimer.reset();
    fFocusRect.reset();
}

// Must be called before an element's memory goes away, or the next mouse event would use a
// dangling fCaptured or fHover.
void TcdScrollBox::ForgetObject(TcdObject* aObject) noexcept {
    if (fCaptured == aObject) fCaptured = nullptr;
    if (fHover == aObject) fHover = nullptr;
}

// Sets the cursor and remembers it as the one UpdateResizing returns to.
void TcdScrollBox::SetLastScreenCursor(Qt::CursorShape aCursor) {
    fLastScreenCursor = aCursor;
    SetScreenCursor(aCursor);
}

void TcdScrollBox::SetScreenCursor(Qt::CursorShape aCursor) {
    fScreenCursor = aCursor;
    viewport()->setCursor(aCursor);
}

QPoint TcdScrollBox::ScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void TcdScrollBox::SetScrollPosition(QPoint aPosition) {
    horizontalScrollBar()->setValue(aPosition.x());
    verticalScrollBar()->setValue(aPosition.y());
}

int32_t TcdScrollBox::ClientWidth() const {
    return viewport()->width();
}
int32_t TcdScrollBox::ClientHeight() const {
    return viewport()->height();
}

void TcdScrollBox::UpdateRanges() {
    // The maximum is the range less the visible part, so the last position shows the end of the
    // content. A viewport 1000 wide gives 0 to 6000, and one wider than the range gives 0.
    horizontalScrollBar()->setRange(0, std::max(0, kScrollRange - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, kScrollRange - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
}

void TcdScrollBox::resizeEvent(QResizeEvent* aEvent) {
    QAbstractScrollArea::resizeEvent(aEvent);
    UpdateRanges();
}

void TcdScrollBox::scrollContentsBy(int aDx, int aDy) {
    (void)aDx;
    (void)aDy;
    // Repaints the viewport as a whole instead of shifting its pixels, since a dragged rectangle
    // stays in client coordinates and must not move with the content.
    viewport()->update();
}

// Activates the rectangle at once, unlike selecting and dragging, which wait for the first move,
// because the element and size option are known only here.
void TcdScrollBox::StartResizing(QPoint aStartPoint, TcdObject* aObject, TfrSizeOption aSizeOption) {
    fDragMode = dmResizing;
    fDragRectStart = aStartPoint;
    fFocusRect->ActivateResizing(aStartPoint, aObject, aSizeOption);
}

// Ends a gesture without moving or resizing anything, also after an exception in a mouse handler.
// Elements already picked by a rubber band stay selected.
void TcdScrollBox::CancelDragMode() {
    if (fDragMode == dmNone) return;
    fCaptured = nullptr;
    fScrollTimer->Stop();
    fDragMode = dmNone;
    fFocusRect->Deactivate();
}

void TcdScrollBox::Scroll(int32_t aX, int32_t aY) {
    // Steps of 4 pixels towards the side the pointer has left, and 0 on an axis where it is still
    // inside. In a client area 400 wide, x 399 gives 0 and x 400 gives 4.
    fScrollTimer->SetHInc(aX < 0 ? -4 : aX > ClientWidth() - 1 ? 4 : 0);
    fScrollTimer->SetVInc(aY < 0 ? -4 : aY > ClientHeight() - 1 ? 4 : 0);
    fScrollTimer->Start();
}

void TcdScrollBox::DoMouseDown(const TcdMouse& aMouse) {
    if (!fDiagram || fDiagram->ReadOnly()) return;
    if (aMouse.Button == Qt::LeftButton) {
        const TShiftState multi = fDiagram->Style().MultiSelectKey();
        // The selection survives only if every bit of the multi-select key is held. With no key
        // set in the style, a left press on the background always clears it.
        if (!(multi && (aMouse.Shift & multi) == multi)) fDiagram->Selection().Clear();
        fDragMode = dmSelecting;
        fDragRectStart = aMouse.Pos;
    } else if (aMouse.Button == Qt::RightButton) {
        fDiagram->CreateDiagramPopupMenu();
        fDiagram->DoPopupMenu(fDiagram->ObjectPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), nullptr);
    }
}

void TcdScrollBox::DoMouseMove(const TcdMouse& aMouse) {
    if (!fDiagram || fDiagram->ReadOnly()) return;
    if (fDragMode == dmNone) return;
    switch (fDragMode) {
    case dmSelecting:
        // The rectangle appears with the first move, so a plain click on the background shows
        // none.
        if (!fFocusRect->Activated()) fFocusRect->ActivateSelecting(fDragRectStart);
        break;
    case dmDragging:
        if (!fFocusRect->Activated()) {
            // Needs fMouseDownPosition in client coordinates, set through SetMouseDownPosition
            // before the first move of the drag.
            fFocusRect->ActivateDragging(fDiagram->Selection().Rect(), fMouseDownPosition);
            fCaptured = nullptr; // the scroll box takes the mouse
        }
        break;
    case dmResizing:
        if (!fFocusRect->Activated()) fFocusRect->ActivateSelecting(fDragRectStart);
        break;
    default:
        break;
    }
    if (!QRect(0, 0, ClientWidth(), ClientHeight()).contains(aMouse.Pos)) {
        // Outside the client area the rectangle is hidden and the timer scrolls. DoMouseUp applies
        // only a visible rectangle, so a release out there moves and resizes nothing.
        fFocusRect->SetVisible(false);
        Scroll(aMouse.Pos.x(), aMouse.Pos.y());
        return;
    }
    fScrollTimer->Stop();
    if (fDragMode == dmSelecting)
        fFocusRect->UpdateSelecting(aMouse.Pos);
    else if (fDragMode == dmDragging)
        fFocusRect->UpdateDragging(aMouse.Pos);
    else if (fDragMode == dmResizing)
        fFocusRect->UpdateResizing(aMouse.Pos);
}

void TcdScrollBox::DoMouseUp(const TcdMouse& aMouse) {
    (void)aMouse;
    if (!fDiagram || fDiagram->ReadOnly()) return;
    fCaptured = nullptr;
    fScrollTimer->Stop();
    // A click without a move never activated the rectangle, so there is nothing to apply.
    if (fFocusRect->Activated() && fFocusRect->Visible()) {
        TcdSelection& selection = fDiagram->Selection();
        if (fDragMode == dmSelecting) {
            selection.SelectObjectsInRect(fFocusRect->Rect());
        } else if (fDragMode == dmDragging) {
            const QPoint delta = fFocusRect->Delta();
            if (selection.AcceptsTranslate(delta)) selection.Translate(delta);
        } else if (fDragMode == dmResizing) {
            const TRect r = SpannedRect(fFocusRect->StartPoint(), fFocusRect->EndPoint());
            // Acceptance is asked in client coordinates, as in UpdateResizing, while Resize gets
            // content coordinates. With a scroll of 200, a content left of 500 is tested as 300.
            // All selected elements must accept, but only the first is resized.
            const TRect client = r.Translated(-ScrollPosition());
            if (!selection.Empty() && selection.AcceptsResize(client)) selection[0]->Resize(r);
        }
    }
    fDragMode = dmNone;
    fFocusRect->Deactivate();
}

// Positions are made relative to aOrigin. A pointer at (130, 80) over an element at (100, 60)
// gives (30, 20), and an empty origin leaves client coordinates.
TcdMouse TcdScrollBox::MouseOf(QMouseEvent* aEvent, QPoint aOrigin, bool aDouble) const {
    TcdMouse m;
    m.Button = aEvent->button();
    m.Buttons = aEvent->buttons();
    m.Shift = aEvent->modifiers();
    m.Pos = aEvent->position().toPoint() - aOrigin;
    m.DoubleClick = aDouble;
    return m;
}

void TcdScrollBox::Press(QMouseEvent* aEvent, bool aDouble) {
    if (!fDiagram) return;
    try {
        const QPoint p = aEvent->position().toPoint();
        TcdObject* hit = fDiagram->ObjectAt(p);
        // Stored before MouseDown runs, so that ForgetObject can clear it should the element be
        // freed during the press.
        fCaptured = hit;
        if (hit)
            hit->MouseDown(MouseOf(aEvent, {hit->Left(), hit->Top()}, aDouble));
        else
            DoMouseDown(MouseOf(aEvent, {}, aDouble));
    } catch (const std::exception& e) {
        // Qt does not support exceptions leaving an event handler, so they end here, the gesture
        // is dropped and the message is shown.
        CancelDragMode();
        DiagramDialogs().ShowError(e.what());
    }
}

std::string TcdScrollBox::HintAt(QPoint aPoint) const {
    if (!fDiagram) return {};
    const TcdObject* hit = fDiagram->ObjectAt(aPoint);
    return hit ? hit->Hint() : std::string();
}

bool TcdScrollBox::viewportEvent(QEvent* aEvent) {
    if (aEvent->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(aEvent);
    auto* help = static_cast<QHelpEvent*>(aEvent);
    const std::string hint = HintAt(help->pos());
    if (hint.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), QString::fromStdString(hint), viewport());
    return true;
}

void TcdScrollBox::mousePressEvent(QMouseEvent* aEvent) {
    Press(aEvent, false);
}
void TcdScrollBox::mouseDoubleClickEvent(QMouseEvent* aEvent) {
    Press(aEvent, true);
}

void TcdScrollBox::mouseMoveEvent(QMouseEvent* aEvent) {
    if (!fDiagram) return;
    try {
        const QPoint p = aEvent->position().toPoint();
        if (aEvent->buttons() == Qt::NoButton) {
            TcdObject* hit = fDiagram->ObjectAt(p);
            // The old element is told before the new one gets its move. Moves within the same
            // element send no leave.
            if (hit != fHover && fHover) fHover->MouseLeave();
            fHover = hit;
            if (hit) hit->MouseMove(MouseOf(aEvent, {hit->Left(), hit->Top()}, false));
            return;
        }
        if (fCaptured)
            fCaptured->MouseMove(MouseOf(aEvent, {fCaptured->Left(), fCaptured->Top()}, false));
        else
            DoMouseMove(MouseOf(aEvent, {}, false));
    } catch (const std::exception& e) {
        CancelDragMode();
        DiagramDialogs().ShowError(e.what());
    }
}

void TcdScrollBox::mouseReleaseEvent(QMouseEvent* aEvent) {
    if (!fDiagram) return;
    try {
        TcdObject* target = fCaptured;
        // Cleared before MouseUp, so that the capture ends with the release even if the handler
        // throws.
        fCaptured = nullptr;
        if (target)
            target->MouseUp(MouseOf(aEvent, {target->Left(), target->Top()}, false));
        else
            DoMouseUp(MouseOf(aEvent, {}, false));
    } catch (const std::exception& e) {
        CancelDragMode();
        DiagramDialogs().ShowError(e.what());
    }
}

void TcdScrollBox::wheelEvent(QWheelEvent* aEvent) {
    const int steps = aEvent->angleDelta().y();
    if (steps == 0) return;
    // Only the sign of the wheel delta counts: 120 and 15 both scroll up by 30 pixels. A purely
    // horizontal turn has returned above.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (steps < 0 ? 30 : -30));
    aEvent->accept();
}

void TcdScrollBox::PaintElements(QPainter& aPainter, const QRect& aClip) {
    if (!fDiagram) return;
    // each element paints on its own place: origin at its corner, clipped to its bounds
    const QTransform base = aPainter.transform();
    for (TcdObject* o : fDiagram->ZOrder()) {
        if (!o->Visible() || o->fDestroying) continue;
        const QRect bounds = ToQRect(o->BoundsRect());
        if (bounds.isEmpty() || !bounds.intersects(aClip)) continue;
        // The order matters. The base transform undoes the previous element's offset, the clip is
        // set while coordinates are still the client's, and only then does the origin move to the
        // element's corner.
        aPainter.setTransform(base);
        aPainter.setClipRect(bounds);
        aPainter.translate(bounds.topLeft());
        o->Paint(aPainter);
    }
    aPainter.setTransform(base);
    // The last element's clip would otherwise cut off the focus rectangle drawn afterwards.
    aPainter.setClipping(false);
}

void TcdScrollBox::paintEvent(QPaintEvent* aEvent) {
    QPainter painter(viewport());
    try {
        PaintElements(painter, aEvent->rect());
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
    if (fFocusRect->Visible()) {
        const TRect r = fFocusRect->Rect();
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // An outline one pixel wide covers one pixel more than the size given to drawRect, hence
        // the - 1. A rectangle at 10 with width 50 is drawn from 10 to 59.
        painter.drawRect(QRect(r.Left, r.Top, std::max(0, r.Width() - 1), std::max(0, r.Height() - 1)));
    }
}

} // namespace vor
