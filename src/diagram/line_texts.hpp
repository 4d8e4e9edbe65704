// What a line carries beside its parts: the static text and the line texts
// (a comment in the middle, a cardinality text and a comment near each end)
// and the end markers (arrows, the claw, the cardinality dot).
#pragma once

#include <string>

#include "diagram/object.hpp"
#include "diagram/style.hpp"

namespace vor {

class TcdLine;

class TcdStaticText : public TcdObject {
public:
    explicit TcdStaticText(TcdDiagram* aDiagram);
    const std::string& Text() const noexcept { return fText; }
    void SetText(const std::string& aText);
    void PaintOnCanvas(QPainter* aCanvas) override;

protected:
    std::string fText;
};

enum TcdLineTextPosition : uint8_t {
    ltpMiddle = 0,
    ltpFromSide_LeftOrTop = 1,
    ltpFromSide_RightOrBottom = 2,
    ltpToSide_LeftOrTop = 3,
    ltpToSide_RightOrBottom = 4
};

class TcdLineText : public TcdStaticText {
public:
    TcdLineText(TcdDiagram* aDiagram, TcdLine* aLine, TcdLineTextPosition aPosition);
    ~TcdLineText() override;
    TcdLine* Line() const noexcept { return fLine; }
    TcdLineTextPosition Position() const noexcept { return fPosition; }
    void DeriveGeometry() override;

private:
    TcdLine* fLine;
    TcdLineTextPosition fPosition;
};

class TcdObjectCon : public TcdObject {
public:
    TcdObjectCon(TcdDiagram* aDiagram, TcdLine* aLine);
    ~TcdObjectCon() override;
    TcdLine* Line() const noexcept { return fLine; }
    TcdObjectConType Type() const noexcept { return fType; }
    //! The reference point (arrow tip, inner point of a claw), element-relative.
    QPoint ToPoint() const noexcept { return fToPoint; }
    QPoint P(int aIndex) const noexcept { return fP[aIndex - 1]; }
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;

private:
    bool IsFromMarker() const;
    bool DotShown() const;

    TcdLine* fLine;
    QPoint fToPoint;
    QPoint fP[6];
    TcdObjectConType fType = octNone;
    int32_t fMinCardA = -1, fMaxCardA = -1, fMinCardB = -1, fMaxCardB = -1;
};

} // namespace vor
