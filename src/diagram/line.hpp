// Lines: a chain of straight parts joined by connectors (small draggable
// squares, the bend points), with an end marker at each end and up to five
// texts. The line computes where it meets its two elements; parts and
// connectors derive their bounds from that and from each other, so moving an
// element or a connector re-routes the line. A three-part line leaves each
// element at right angles through an auto-positioned connector.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "diagram/object.hpp"
#include "diagram/style.hpp"

namespace vor {

// Only pointers to these types are used before their definitions, so forward declarations are
// enough and the header for texts and markers is not needed.
class TcdLinePart;
class TcdLineCon;
class TcdLineText;
class TcdObjectCon;

// Tells which diagonal of its bounding box a part follows. It says nothing about which end is the
// from end.
enum TcdLineSlope : uint8_t { ldTopLeft_BottomRight = 0, ldTopRight_BottomLeft = 1 };

// Owns its parts, connectors, texts and markers and deletes them in its destructor. The two
// elements are only referenced; the destructor asks them to remove the line.
class TcdLine : public TcdObject {
public:
    TcdLine(TcdDiagram* aDiagram, TcdConObject* aFromObject, TcdConObject* aToObject,
            std::unique_ptr<TcdLineConData> aConData = nullptr);
    // Delegates to the constructor above and then stores the line's own type, style and marker
    // types, each of which may be an inherit value.
    TcdLine(TcdDiagram* aDiagram, TcdLineType aLineType, TcdLineStyle aLineStyle,
            TcdObjectConType aFromObjectConType, TcdObjectConType aToObjectConType, TcdConObject* aFromObject,
            TcdConObject* aToObject, std::unique_ptr<TcdLineConData> aConData = nullptr);
    ~TcdLine() override;

    //! The effective type: the line's own unless ltInherit, else the style's.
    TcdLineType LineType() const;
    // Only stores the value. The chain is built by LoadFromData according to the type, so existing
    // parts are not rebuilt by this call.
    void SetLineType(TcdLineType aType) noexcept { fLineType = aType; }
    TcdLineType OwnLineType() const noexcept { return fLineType; }
    // Goes through the virtual GetLineStyle, so a derived class can change the style that the
    // parts are painted with.
    TcdLineStyle LineStyle() const { return GetLineStyle(); }
    void SetLineStyle(TcdLineStyle aStyle) noexcept { fLineStyle = aStyle; }
    TcdLineStyle OwnLineStyle() const noexcept { return fLineStyle; }
    virtual TcdLineStyle GetLineStyle() const;
    // Like LineType, these resolve octInherit through the diagram's style, whereas the setters
    // below store the raw value.
    TcdObjectConType FromObjectConType() const;
    TcdObjectConType ToObjectConType() const;
    void SetFromObjectConType(TcdObjectConType aType) noexcept { fFromObjectConType = aType; }
    void SetToObjectConType(TcdObjectConType aType) noexcept { fToObjectConType = aType; }

    // Sorted from the from element to the to element. A complete chain has one connector fewer
    // than it has parts.
    const std::vector<TcdLinePart*>& Parts() const noexcept { return fParts; }
    const std::vector<TcdLineCon*>& Connectors() const noexcept { return fConnectors; }
    TcdConObject* FromObject() const noexcept { return fFromObject; }
    TcdConObject* ToObject() const noexcept { return fToObject; }
    // Results of the last routing; they are not updated while routing is deferred or an element is
    // missing.
    QPoint FromPoint() const noexcept { return fFromPoint; }
    QPoint ToPoint() const noexcept { return fToPoint; }
    // Both return the same part as long as the line has just one.
    TcdLinePart* FromLinePart() const noexcept { return fFromLinePart; }
    TcdLinePart* ToLinePart() const noexcept { return fToLinePart; }
    TcdLineConData* ConData() const noexcept { return fConData.get(); }
    TcdObjectCon* FromObjectCon() const noexcept { return fFromObjectCon; }
    TcdObjectCon* ToObjectCon() const noexcept { return fToObjectCon; }
    // The text getters return null while the matching text is empty, because no object exists
    // then.
    TcdLineText* Comment() const noexcept { return fComment; }
    TcdLineText* MasterCardText() const noexcept { return fMasterCardText; }
    TcdLineText* DetailCardText() const noexcept { return fDetailCardText; }
    TcdLineText* FromComment() const noexcept { return fFromComment; }
    TcdLineText* ToComment() const noexcept { return fToComment; }

    std::string CommentStr() const { return TextOf(fComment); }
    std::string MasterCardTextStr() const { return TextOf(fMasterCardText); }
    std::string DetailCardTextStr() const { return TextOf(fDetailCardText); }
    std::string FromCommentStr() const { return TextOf(fFromComment); }
    std::string ToCommentStr() const { return TextOf(fToComment); }
    void SetCommentStr(const std::string& aText);
    void SetMasterCardTextStr(const std::string& aText);
    void SetDetailCardTextStr(const std::string& aText);
    void SetFromCommentStr(const std::string& aText);
    void SetToCommentStr(const std::string& aText);

    // Raw bounds with the codes that CardinalityText reads: -1 for none, -2 for many and, as a
    // minimum, -3, which is displayed as 0.
    int32_t MinMasters() const noexcept { return fMinMasters; }
    int32_t MaxMasters() const noexcept { return fMaxMasters; }
    int32_t MinDetails() const noexcept { return fMinDetails; }
    int32_t MaxDetails() const noexcept { return fMaxDetails; }
    //! The bounds of aConObject's end (details for the from element, masters
    //! otherwise) and their cardinality text.
    void SetCardinality(TcdConObject* aConObject, int32_t aMin, int32_t aMax);
    //! The cardinality text of (min, max) in the diagram's style.
    std::string CardinalityText(int32_t aMin, int32_t aMax) const;

    // Adds the two markers to the diagram; LoadFromData then creates the parts.
    void InitChildren() override;
    void LoadFromData() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream) override;
    void CorrectZOrder() override;
    void DeriveGeometry() override;
    void ResetBounds_Children() override;

    // The part's connectors must be linked before this call, since they decide its place in the
    // list.
    void AddLinePart(TcdLinePart* aLinePart);
    // Takes the part out of the list without deleting it or changing its links; the same holds for
    // RemoveLineCon.
    void RemoveLinePart(TcdLinePart* aLinePart);
    //! aX, aY: scroll-box client coordinates of the connector's centre.
    void AddLineCon(TcdLineCon* aLineCon, int32_t aX, int32_t aY);
    void RemoveLineCon(TcdLineCon* aLineCon);
    // Deletes aLinePart and puts two new parts in its place. It does nothing for the outer parts
    // of a three-part line.
    void SplitLinePart(TcdLinePart* aLinePart, int32_t aX, int32_t aY);
    // Deletes the connector and the part behind it; the part before it is extended to fill the
    // gap.
    void RemoveConnector(TcdLineCon* aLinePartConnector);
    // Removes the draggable connectors only, which leaves a plain line or a three-part line in its
    // basic form.
    void RemoveConnectors();
    void CopyConnectors(TcdLine* aOldLine);

    // Called by the children while they are freed.
    void ForgetChild(TcdObject* aChild);

private:
    static std::string TextOf(const TcdLineText* aText);
    // aField is one of the five text members, passed by reference so that it can be created or
    // cleared. aPosition is a TcdLineTextPosition passed as an integer.
    void SetText(TcdLineText*& aField, int aPosition, const std::string& aText);
    void Route();

    TcdLineType fLineType = ltInherit;
    TcdLineStyle fLineStyle = lsInherit;
    // Owning pointers. A child that is deleted from elsewhere removes itself through ForgetChild,
    // so the line does not delete it twice.
    std::vector<TcdLinePart*> fParts;
    std::vector<TcdLineCon*> fConnectors;
    TcdConObject* fFromObject;
    TcdConObject* fToObject;
    // Written by Route and read by parts, markers, texts and auto-positioned connectors, so they
    // must be current before any of those derive their bounds.
    QPoint fFromPoint, fToPoint;
    // The outermost parts of the chain. Code that replaces or removes an end part must update
    // these as well as fParts.
    TcdLinePart* fFromLinePart = nullptr;
    TcdLinePart* fToLinePart = nullptr;
    std::unique_ptr<TcdLineConData> fConData;
    TcdLineText* fComment = nullptr;
    TcdLineText* fMasterCardText = nullptr;
    TcdLineText* fDetailCardText = nullptr;
    TcdLineText* fFromComment = nullptr;
    TcdLineText* fToComment = nullptr;
    // Created in the constructor, but null again if a marker is deleted before the line, hence the
    // null tests at each use.
    TcdObjectCon* fFromObjectCon = nullptr;
    TcdObjectCon* fToObjectCon = nullptr;
    TcdObjectConType fFromObjectConType = octInherit;
    TcdObjectConType fToObjectConType = octInherit;
    // Masters belong to the to element's end and details to the from element's end.
    int32_t fMinMasters = -1, fMaxMasters = -1, fMinDetails = -1, fMaxDetails = -1;
};

// One straight segment of a line. It stores no end points: they are worked out on request from its
// connectors or from the line.
class TcdLinePart : public TcdObject {
public:
    TcdLinePart(TcdDiagram* aDiagram, TcdLine* aLine);
    ~TcdLinePart() override;

    TcdLine* Line() const noexcept { return fLine; }
    TcdLineCon* FromConnector() const noexcept { return fFromConnector; }
    TcdLineCon* ToConnector() const noexcept { return fToConnector; }
    void SetFromConnector(TcdLineCon* aConnector) noexcept { fFromConnector = aConnector; }
    void SetToConnector(TcdLineCon* aConnector) noexcept { fToConnector = aConnector; }
    TcdLineSlope Slope() const noexcept { return fSlope; }
    QPoint FromPoint() const;
    QPoint ToPoint() const;

    void DeriveGeometry() override;
    bool ContainsPoint(int32_t aX, int32_t aY) override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;

private:
    void SegmentEnds(QPoint& S, QPoint& E) const;

    // A null connector on a side means that the part ends at an element there.
    TcdLineCon* fFromConnector = nullptr;
    TcdLineCon* fToConnector = nullptr;
    TcdLineSlope fSlope = ldTopLeft_BottomRight;
    // Must outlive the part, because the part's destructor calls back into the line.
    TcdLine* fLine;
};

// A bend point between two parts. It is either draggable with a position of its own, or
// auto-positioned at a fixed distance from an element.
class TcdLineCon : public TcdDragObject {
public:
    TcdLineCon(TcdDiagram* aDiagram, TcdLine* aLine, bool aAutoPosition);
    ~TcdLineCon() override;

    TcdLine* Line() const noexcept { return fLine; }
    TcdLinePart* FromLinePart() const noexcept { return fFromLinePart; }
    TcdLinePart* ToLinePart() const noexcept { return fToLinePart; }
    void SetFromLinePart(TcdLinePart* aPart) noexcept { fFromLinePart = aPart; }
    void SetToLinePart(TcdLinePart* aPart) noexcept { fToLinePart = aPart; }
    bool AutoPosition() const noexcept { return fAutoPosition; }
    // Keeps the two properties together: a connector that computes its own place must not react to
    // clicks.
    void SetAutoPosition(bool aValue) noexcept {
        fAutoPosition = aValue;
        SetClickable(!aValue);
    }

    void UpdateBounds() override;
    void DeriveGeometry() override;
    void ResetBounds_Children() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;

private:
    TcdLinePart* fFromLinePart = nullptr;
    TcdLinePart* fToLinePart = nullptr;
    TcdLine* fLine;
    bool fAutoPosition = false;
};

} // namespace vor
