// The scroll box: the visible surface of a diagram. It paints the elements
// bottom to top, each on its own place, finds the element under the pointer
// and passes it the mouse, and turns gestures into selection, rubber-band
// selection, moving and resizing, with a focus rectangle that shows the
// gesture and a timer that scrolls while the pointer is held outside.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QTimer>
#include <memory>

#include "diagram/diagram_types.hpp"
#include "diagram/text_plane.hpp"

namespace vor {

class TcdDiagram;
class TcdObject;
class TcdScrollBox;

enum TcdDragMode : uint8_t { dmNone = 0, dmSelecting = 1, dmDragging = 2, dmResizing = 3 };

class TcdFocusRect {
public:
    explicit TcdFocusRect(TcdScrollBox& aScrollBox) : fScrollBox(aScrollBox) {}
    bool Visible() const noexcept { return fVisible; }
    void SetVisible(bool aVisible);
    bool Activated() const noexcept { return fActivated; }
    void SetActivated(bool aValue) noexcept { fActivated = aValue; }
    //! Client coordinates, normalised.
    TRect Rect() const;
    QPoint Delta() const noexcept { return fDelta; }
    TfrSizeOption SizeOption() const noexcept { return fSizeOption; }
    //! The start and end points, content coordinates (for resizing).
    QPoint StartPoint() const noexcept { return fStartPoint; }
    QPoint EndPoint() const noexcept { return fEndPoint; }

    void ActivateSelecting(QPoint aStartPoint);
    void UpdateSelecting(QPoint aEndPoint);
    void ActivateDragging(const TRect& aDragRect, QPoint aDragPoint);
    void UpdateDragging(QPoint aDragPoint);
    //! aStartPoint relative to aObject.
    void ActivateResizing(QPoint aStartPoint, TcdObject* aObject, TfrSizeOption aSizeOption);
    void UpdateResizing(QPoint aEndPoint);
    void Deactivate();

private:
    TcdScrollBox& fScrollBox;
    bool fVisible = false;
    bool fActivated = false;
    bool fDragging = false;
    TRect fCurrentRect;
    QPoint fStartPoint, fEndPoint, fDragPoint, fDelta, fStartScrollBar;
    int32_t fWidth = 0, fHeight = 0;
    TfrSizeOption fSizeOption = frsoNone;
};

class TcdScrollTimer {
public:
    explicit TcdScrollTimer(TcdScrollBox& aScrollBox);
    void Start() { fTimer.start(); }
    void Stop() { fTimer.stop(); }
    bool Active() const { return fTimer.isActive(); }
    int32_t HInc() const noexcept { return fHInc; }
    int32_t VInc() const noexcept { return fVInc; }
    void SetHInc(int32_t aValue) noexcept { fHInc = aValue; }
    void SetVInc(int32_t aValue) noexcept { fVInc = aValue; }
    //! One tick: the scroll positions move by the steps.
    void Tick();

private:
    TcdScrollBox& fScrollBox;
    int32_t fHInc = 0, fVInc = 0;
    QTimer fTimer;
};

class TcdScrollBox : public QAbstractScrollArea {
public:
    explicit TcdScrollBox(QWidget* aParent = nullptr);
    ~TcdScrollBox() override;

    TcdDiagram* Diagram() const noexcept { return fDiagram; }
    void SetDiagram(TcdDiagram* aDiagram) noexcept { fDiagram = aDiagram; }
    TcdDragMode DragMode() const noexcept { return fDragMode; }
    void SetDragMode(TcdDragMode aMode) noexcept { fDragMode = aMode; }
    QPoint DragRectStart() const noexcept { return fDragRectStart; }
    void SetDragRectStart(QPoint aPoint) noexcept { fDragRectStart = aPoint; }
    Qt::CursorShape LastScreenCursor() const noexcept { return fLastScreenCursor; }
    void SetLastScreenCursor(Qt::CursorShape aCursor);
    Qt::CursorShape ScreenCursor() const noexcept { return fScreenCursor; }
    void SetScreenCursor(Qt::CursorShape aCursor);
    TcdFocusRect& FocusRect() noexcept { return *fFocusRect; }
    TcdScrollTimer& ScrollTimer() noexcept { return *fScrollTimer; }

    QPoint ScrollPosition() const;
    void SetScrollPosition(QPoint aPosition);
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;

    void StartResizing(QPoint aStartPoint, TcdObject* aObject, TfrSizeOption aSizeOption);
    void CancelDragMode();
    void SetMouseDownPosition(QPoint aPoint) noexcept { fMouseDownPosition = aPoint; }
    QPoint MouseDownPosition() const noexcept { return fMouseDownPosition; }
    void Scroll(int32_t aX, int32_t aY);
    //! An element is being freed: the box lets go of it.
    void ForgetObject(TcdObject* aObject) noexcept;

    // The scroll box's own mouse handling, client coordinates.
    void DoMouseDown(const TcdMouse& aMouse);
    void DoMouseMove(const TcdMouse& aMouse);
    void DoMouseUp(const TcdMouse& aMouse);

    //! Paints every visible element on aPainter, whose origin is the client area's.
    void PaintElements(QPainter& aPainter, const QRect& aClip);

    //! The hint of the element under the point of the viewport; empty: none.
    std::string HintAt(QPoint aPoint) const;

protected:
    //! Tooltips: the hint of the element under the mouse.
    bool viewportEvent(QEvent* aEvent) override;
    void paintEvent(QPaintEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void wheelEvent(QWheelEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void scrollContentsBy(int aDx, int aDy) override;

private:
    void Press(QMouseEvent* aEvent, bool aDouble);
    void UpdateRanges();
    TcdMouse MouseOf(QMouseEvent* aEvent, QPoint aOrigin, bool aDouble) const;

    TcdDiagram* fDiagram = nullptr;
    TcdDragMode fDragMode = dmNone;
    QPoint fDragRectStart;
    std::unique_ptr<TcdFocusRect> fFocusRect;
    std::unique_ptr<TcdScrollTimer> fScrollTimer;
    Qt::CursorShape fLastScreenCursor = Qt::ArrowCursor;
    Qt::CursorShape fScreenCursor = Qt::ArrowCursor;
    QPoint fMouseDownPosition;
    TcdObject* fCaptured = nullptr; //!< the element pressed, until release
    TcdObject* fHover = nullptr;
};

//! The scroll ranges in device pixels.
constexpr int32_t kScrollRange = 7000;

} // namespace vor
