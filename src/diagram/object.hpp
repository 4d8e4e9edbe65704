// The element classes every figure of a diagram derives from. An element is a
// light object, not a widget: the diagram owns it and the scroll box draws it
// and passes it the mouse. Its geometry is kept in internal units (IntLeft …);
// its device bounds on screen (Left, Top, Width, Height, client coordinates of
// the scroll box) follow from them, the scale and the scroll position.
#pragma once

#include <QPoint>
#include <Qt>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagram/diagram_types.hpp"

class QPainter;

namespace vor {

class TStream;
class TcdDiagram;
class TcdScrollBox;
class TcdLine;
class TcdPlane;

enum TcdObjectOrigin : uint8_t { ooAuto = 0, ooUpperLeft = 1, ooCentered = 2 };
enum TcdObjectSide : uint8_t { osNone = 0, osTop = 1, osBottom = 2, osLeft = 3, osRight = 4 };

//! A mouse event as an element receives it: the point relative to the
//! element's device bounds.
struct TcdMouse {
    Qt::MouseButton Button = Qt::NoButton;
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Shift;
    QPoint Pos;
    bool DoubleClick = false;
};

class TcdObject {
public:
    TcdObject(TcdDiagram* aDiagram, TcdObjectOrigin aOrigin);
    //! Unlists the element from the selection and the diagram.
    virtual ~TcdObject();
    TcdObject(const TcdObject&) = delete;
    TcdObject& operator=(const TcdObject&) = delete;

    TcdDiagram* Diagram() const noexcept { return fDiagram; }
    TcdScrollBox* ScrollBox() const noexcept { return fScrollbox; }
    bool Selected() const noexcept { return fSelected; }
    bool Clickable() const noexcept { return fClickable; }
    void SetClickable(bool aValue) noexcept { fClickable = aValue; }
    bool Printable() const noexcept { return fPrintable; }
    int32_t IntLeft() const noexcept { return fIntLeft; }
    int32_t IntTop() const noexcept { return fIntTop; }
    int32_t IntWidth() const noexcept { return fIntWidth; }
    int32_t IntHeight() const noexcept { return fIntHeight; }
    TRect IntClientRect() const noexcept { return fIntClientRect; }
    TRect IntBoundsRect() const noexcept {
        return TRect::FromBounds(fIntLeft, fIntTop, fIntWidth, fIntHeight);
    }
    TcdObjectOrigin Origin() const noexcept { return fOrigin; }
    int32_t SelectionGroup() const noexcept { return fSelectionGroup; }
    void SetSelectionGroup(int32_t aGroup) noexcept { fSelectionGroup = aGroup; }
    QPoint CenterPosition() const noexcept { return {fIntLeft + fIntWidth / 2, fIntTop + fIntHeight / 2}; }
    //! Whether the element is painted transparently (line parts, static texts, markers).
    bool Transparent() const noexcept { return fTransparent; }
    bool Visible() const noexcept { return fVisible; }
    void SetVisible(bool aVisible);

    // The device bounds (client coordinates of the scroll box).
    int32_t Left() const noexcept;
    int32_t Top() const noexcept;
    int32_t Width() const noexcept { return fDevWidth; }
    int32_t Height() const noexcept { return fDevHeight; }
    TRect BoundsRect() const noexcept { return TRect::FromBounds(Left(), Top(), fDevWidth, fDevHeight); }

    // The virtual operations, in the order of the element base.
    //! Paints the element on its own place: the painter's origin is the
    //! element's top-left corner in device units.
    void Paint(QPainter& aPainter);
    virtual void SetSelected(bool aSelected);
    //! Point in element-relative internal units.
    virtual bool ContainsPoint(int32_t aX, int32_t aY);
    virtual void UpdateBounds();
    virtual void DeriveGeometry() {}
    virtual void ResetBounds_Children() {}
    virtual void CorrectZOrder();
    virtual void NotifyChanged();
    virtual void InitChildren() {}
    virtual void LoadFromData() {}
    virtual void LoadFromStream(TStream& aStream);
    virtual void SaveToStream(TStream& aStream);
    virtual void RefreshFromData() {}
    virtual void ResetBounds();
    virtual void PaintOnCanvas(QPainter* aCanvas) = 0;
    //! The tooltip the scroll box shows over the element; empty: none.
    virtual std::string Hint() const { return {}; }
    virtual bool AcceptsTranslate(QPoint aDelta);
    virtual bool AcceptsResize(const TRect& aNewRect);
    //! Moves by aDelta device pixels.
    virtual void Translate(QPoint aDelta);
    //! aRect in device pixels of the scrolled content.
    virtual void Resize(const TRect& aRect);
    virtual void Select();
    //! aPoint in absolute internal units.
    virtual TcdObjectSide GetObjectSide(TcdLine* aLine, QPoint aPoint);

    //! aX, aY: client coordinates of the scroll box in device pixels.
    void SetPosition(int32_t aX, int32_t aY);
    void SetIntBounds(int32_t aLeft, int32_t aTop, int32_t aWidth, int32_t aHeight);
    //! Recomputes the device bounds from the internal ones (after a change of scale).
    void PlaceControl();
    //! The hit test of the scroll box: aPoint relative to the device bounds.
    bool HitTest(QPoint aPoint);
    void Invalidate();
    void BringToFront();
    //! The first plane, in component order, whose device bounds overlap this element's.
    TcdPlane* GetPlane();
    TcdPlane* GetPlane(const std::vector<TcdPlane*>& aPlanes);

    // Mouse, as the scroll box passes it to the element under the pointer.
    virtual void MouseDown(const TcdMouse& aMouse) { (void)aMouse; }
    virtual void MouseMove(const TcdMouse& aMouse) { (void)aMouse; }
    virtual void MouseUp(const TcdMouse& aMouse) { (void)aMouse; }
    virtual void MouseLeave() {}

    // Bookkeeping of the diagram.
    size_t fComponentIndex = 0;
    uint64_t fZKey = 0;
    bool fDestroying = false;

protected:
    void SetPrintable(bool aValue) noexcept { fPrintable = aValue; }
    void SetTransparent(bool aValue) noexcept { fTransparent = aValue; }

    TcdDiagram* fDiagram;
    TcdScrollBox* fScrollbox;
    bool fSelected = false;
    bool fClickable = true;
    bool fPrintable = true;
    bool fTransparent = false;
    bool fVisible = true;
    int32_t fIntLeft = 0, fIntTop = 0, fIntWidth = 0, fIntHeight = 0;
    TRect fIntClientRect;
    TcdObjectOrigin fOrigin;
    int32_t fSelectionGroup = 0;
    // device bounds in content coordinates (scroll position not subtracted)
    int32_t fDevLeft = 0, fDevTop = 0, fDevWidth = 0, fDevHeight = 0;
};

//! A connection point, internal units relative to the element's top-left corner.
class TcdPoint {
public:
    TcdPoint(int32_t aX, int32_t aY) : fX(aX), fY(aY) {}
    int32_t X() const noexcept { return fX; }
    int32_t Y() const noexcept { return fY; }
    QPoint AsPoint() const noexcept { return {fX, fY}; }

private:
    int32_t fX, fY;
};

using TcdPointList = std::vector<std::unique_ptr<TcdPoint>>;

//! The payload a line carries for the model behind it; the line owns it.
class TcdLineConData {
public:
    TcdLineConData() = default;
    virtual ~TcdLineConData() = default;
    virtual void LoadFromStream(TStream& aStream) = 0;
    virtual void SaveToStream(TStream& aStream) = 0;
};

class TcdConObject : public TcdObject {
public:
    TcdConObject(TcdDiagram* aDiagram, TcdObjectOrigin aOrigin);
    //! Frees every line that ends here, then the connection points.
    ~TcdConObject() override;

    const std::vector<TcdLine*>& Lines() const noexcept { return fLines; }
    const TcdPointList& ConnectionPoints() const noexcept { return fConnectionPoints; }

    void ResetBounds() override;
    virtual QPoint GetConnectionPoint(TcdLine* aLine, QPoint aPoint);
    virtual void DeleteConnectionPoints();

    void AddConnectionPoint(int32_t aX, int32_t aY);
    static void AddConnectionPoint(TcdPointList& aList, int32_t aX, int32_t aY);
    //! The point of the list nearest to aTarget (absolute internal units);
    //! the earlier of two at the same distance; (0, 0) for an empty list.
    static QPoint GetNearestConnectionPoint(const TcdConObject& aConObject, const TcdPointList& aPoints,
                                            QPoint aTarget, TcdLine* aLine);
    TcdLine* ConnectTo(TcdConObject* aConObject, std::unique_ptr<TcdLineConData> aConData = nullptr);
    TcdLine* ConnectTo(TcdConObject* aConObject, const std::string& aComment,
                       std::unique_ptr<TcdLineConData> aConData = nullptr);
    TcdLine* ConnectedTo(TcdConObject* aConObject) const;
    TcdLine* ConnectedTo(TcdConObject* aConObject, const std::string& aCommentStr) const;
    void DisconnectFrom(TcdConObject* aConObject);
    void DisconnectFromAll();
    void AddLine(TcdLine* aLine);
    void RemoveLine(TcdLine* aLine);
    bool IsReferenced() const;

protected:
    std::vector<TcdLine*> fLines;
    TcdPointList fConnectionPoints;
};

//! A connectable element the user can select and drag with the mouse.
class TcdDragObject : public TcdConObject {
public:
    using TcdConObject::TcdConObject;
    void MouseDown(const TcdMouse& aMouse) override;
    void MouseMove(const TcdMouse& aMouse) override;
    void MouseUp(const TcdMouse& aMouse) override;
};

} // namespace vor
