// A derived diagram of the tests and the benchmark: a box element with four
// connection points (type code 100 in the element list) and a section of
// lines after the base stream. It is the smallest diagram that uses both ways
// a derived diagram extends the stream: a registered element code and a
// section of its own.
//
// Section, after the base stream's terminating 0: for versions below 8 (no
// element list) an int32 box count and the box records first; then an int32
// line count and per line the int32 indexes of its from and to box (in
// component order) followed by the line record.
#pragma once

#include <string>
#include <vector>

#include "diagram/diagram.hpp"
#include "diagram/line.hpp"

namespace vor::test {

class TcdBox : public TcdDragObject {
public:
    explicit TcdBox(TcdDiagram* aDiagram);
    void PaintOnCanvas(QPainter* aCanvas) override;
    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream) override;
    void DeriveGeometry() override;
};

class TcdSampleDiagram : public TcdDiagram {
public:
    using TcdDiagram::TcdDiagram;
    ~TcdSampleDiagram() override { Clear(); }
    const TcdElementTypes& ElementTypes() const override;
    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle = nullptr) override;

    //! A box at device point (aX, aY) of the scroll box, size in internal units.
    TcdBox* AddBox(int32_t aX, int32_t aY, int32_t aWidth = 500, int32_t aHeight = 250);
    //! A line of the given type from one box to another, as ConnectTo makes it.
    TcdLine* Connect(TcdBox* aFrom, TcdBox* aTo, TcdLineType aType = ltInherit,
                     TcdObjectConType aFromCon = octInherit, TcdObjectConType aToCon = octInherit);
    std::vector<TcdBox*> Boxes() const;
    std::vector<TcdLine*> Lines() const;
};

std::string Hex(const std::string& aBytes);
std::string FromHex(const std::string& aHex);

} // namespace vor::test
