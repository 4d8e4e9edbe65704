// The two elements of the base diagram: the free text, a movable label with a
// font of its own, and the plane, a coloured rectangle that carries the
// elements lying on it when it moves and is never moved onto another plane.
#pragma once

#include <QFont>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diagram/object.hpp"
#include "diagram/style.hpp"

namespace vor {

enum TfrSizeOption : uint8_t { frsoNone = 0, frsoHorizontally = 1, frsoVertically = 2, frsoBoth = 3 };

//! The font of a free text as the stream keeps it.
struct TcdTextFont {
    std::string Name;
    int32_t Height = -16; //!< negative: character height in pixels at 100 %
    TColor Color = clBlack;
    TFontStyles Style = 0;
    bool operator==(const TcdTextFont&) const = default;
};

class TcdText : public TcdDragObject {
public:
    explicit TcdText(TcdDiagram* aDiagram);
    const std::string& Text() const noexcept { return fText; }
    void SetText(const std::string& aText);
    const TcdTextFont& Font() const noexcept { return fFont; }
    //! Copies the font into the text and into the font of the next new text.
    void SetFont(const TcdTextFont& aFont);

    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream) override;
    void MouseDown(const TcdMouse& aMouse) override;

private:
    void ApplyFont();
    std::string fText;
    TcdTextFont fFont;
};

class TcdPlane : public TcdDragObject {
public:
    explicit TcdPlane(TcdDiagram* aDiagram);
    TColor FillColor() const noexcept { return fFillColor; }
    //! Also the colour of the next new plane.
    void SetFillColor(TColor aColor);
    void SetPrintable(bool aValue) noexcept { TcdObject::SetPrintable(aValue); }
    //! The resize zone of a point in the plane's device client coordinates.
    TfrSizeOption GetSizeOption(int32_t aX, int32_t aY) const;
    std::vector<TcdDragObject*> GetObjectsOnPlane();
    //! Runs the action once for each listed element that still belongs to the
    //! diagram, starting over when the action frees or creates elements.
    void ForEachObject(const std::vector<TcdDragObject*>& aList,
                       const std::function<void(TcdDragObject*)>& aAction);

    void SetSelected(bool aSelected) override;
    bool AcceptsTranslate(QPoint aDelta) override;
    bool AcceptsResize(const TRect& aNewRect) override;
    void Translate(QPoint aDelta) override;
    void Resize(const TRect& aRect) override;
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream) override;
    void MouseDown(const TcdMouse& aMouse) override;
    void MouseMove(const TcdMouse& aMouse) override;
    void MouseLeave() override;

private:
    bool RefusedBy(const TRect& aCandidate);
    TColor fFillColor;
};

//! The colour of the next new plane ($FCFCFF at start) and the font of the
//! next new free text (none until a text's font is edited).
TColor& LastPlaneColor();
std::optional<TcdTextFont>& LastTextFont();

} // namespace vor
