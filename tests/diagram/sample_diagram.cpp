/*
 * Gives the tests a diagram of boxes joined by lines that can be built in code, painted, saved and
 * loaded. Boxes travel as registered elements of the base stream, while the lines follow in a
 * section that names their ends by position in Boxes(). Saving and loading therefore both depend
 * on component order, and the boxes must be in place before a line is read. Two hex helpers turn
 * stream bytes into comparable text and back.
 */
#include "sample_diagram.hpp"

#include <QPainter>
#include <algorithm>
#include <cctype>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "diagram/scale_canvas.hpp"

namespace vor::test {

TcdBox::TcdBox(TcdDiagram* aDiagram) : TcdDragObject(aDiagram, ooUpperLeft) {
    fIntWidth = 500;
    fIntHeight = 250;
    fIntClientRect = {0, 0, 500, 250};
}

void TcdBox::DeriveGeometry() {
    // The old points go first, so a repeated call does not pile them up. The order is top, right,
    // bottom, left: a 500 x 250 box gets (250, 0), (500, 125), (250, 250) and (0, 125).
    DeleteConnectionPoints();
    AddConnectionPoint(fIntWidth / 2, 0);
    AddConnectionPoint(fIntWidth, fIntHeight / 2);
    AddConnectionPoint(fIntWidth / 2, fIntHeight);
    AddConnectionPoint(0, fIntHeight / 2);
    SetIntBounds(fIntLeft, fIntTop, fIntWidth, fIntHeight);
}

void TcdBox::PaintOnCanvas(QPainter* aCanvas) {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(fSelected ? fDiagram->Style().FillColor_Selected() : fDiagram->Style().FillColor());
    c.SetPen_Style(psSolid);
    c.SetPen_Width(1);
    c.SetPen_Color(fDiagram->Style().PenColor());
    c.Rectangle(0, 0, fIntWidth, fIntHeight);
}

void TcdBox::SaveToStream(TStream& aStream) {
    aStream.WriteInt32(fIntLeft);
    aStream.WriteInt32(fIntTop);
    aStream.WriteInt32(fIntWidth);
    aStream.WriteInt32(fIntHeight);
}

void TcdBox::LoadFromStream(TStream& aStream) {
    // Declarators in one declaration are evaluated left to right, so the reads keep the order
    // SaveToStream writes: left, top, width, height.
    const int32_t l = ReadCoordinateFromStream(aStream), t = ReadCoordinateFromStream(aStream);
    const int32_t w = ReadSizeFromStream(aStream), h = ReadSizeFromStream(aStream);
    SetIntBounds(l, t, w, h);
    ResetBounds();
}

const TcdElementTypes& TcdSampleDiagram::ElementTypes() const {
    static const TcdElementTypes types = [] {
        TcdElementTypes t = BaseElementTypes();
        t.Register(TcdElementTypes::Of<TcdBox>(100, "TcdBox"));
        return t;
    }();
    return types;
}

std::vector<TcdBox*> TcdSampleDiagram::Boxes() const {
    std::vector<TcdBox*> boxes;
    for (TcdObject* o : Components())
        if (auto* b = dynamic_cast<TcdBox*>(o)) boxes.push_back(b);
    return boxes;
}

std::vector<TcdLine*> TcdSampleDiagram::Lines() const {
    std::vector<TcdLine*> lines;
    for (TcdObject* o : Components())
        if (auto* l = dynamic_cast<TcdLine*>(o)) lines.push_back(l);
    return lines;
}

TcdBox* TcdSampleDiagram::AddBox(int32_t aX, int32_t aY, int32_t aWidth, int32_t aHeight) {
    auto* box = new TcdBox(this);
    // Only the size matters here; Add then places the box at the device point, which at scale 1/5
    // turns 200 into 1000 internal units.
    box->SetIntBounds(0, 0, aWidth, aHeight);
    Add(box, aX, aY, false);
    return box;
}

TcdLine* TcdSampleDiagram::Connect(TcdBox* aFrom, TcdBox* aTo, TcdLineType aType, TcdObjectConType aFromCon,
                                   TcdObjectConType aToCon) {
    auto* line = new TcdLine(this, aType, lsInherit, aFromCon, aToCon, aFrom, aTo);
    line->LoadFromData();
    aFrom->AddLine(line);
    aTo->AddLine(line);
    line->CorrectZOrder();
    return line;
}

void TcdSampleDiagram::SaveToStream(TStream& aStream) {
    TcdDiagram::SaveToStream(aStream);
    const std::vector<TcdBox*> boxes = Boxes();
    const std::vector<TcdLine*> lines = Lines();
    aStream.WriteInt32(static_cast<int32_t>(lines.size()));
    auto index = [&](TcdConObject* o) {
        return static_cast<int32_t>(std::find(boxes.begin(), boxes.end(), o) - boxes.begin());
    };
    for (TcdLine* l : lines) {
        aStream.WriteInt32(index(l->FromObject()));
        aStream.WriteInt32(index(l->ToObject()));
        l->SaveToStream(aStream);
    }
}

void TcdSampleDiagram::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    TcdDiagram::LoadFromStream(aStream, aForcedStyle);
    BeginChange();
    try {
        if (Version() < 8) {
            const int32_t n = ReadInt32FromStream(aStream);
            // A box record is 16 bytes, so a count the remaining bytes cannot hold is refused
            // before a box is created: with 40 bytes left, 2 passes and 3 does not.
            if (n < 0 || n > aStream.Remaining() / 16) RaiseUserErrorFmt("Invalid box count %d", {n});
            for (int32_t i = 0; i < n; ++i) {
                auto* box = new TcdBox(this);
                Add(box);
                box->LoadFromStream(aStream);
            }
        }
        // Collected only now, so that boxes from the element list and from the older section are
        // indexed alike.
        const std::vector<TcdBox*> boxes = Boxes();
        const int32_t n = ReadInt32FromStream(aStream);
        if (n < 0 || n > aStream.Remaining() / 8) RaiseUserErrorFmt("Invalid line count %d", {n});
        for (int32_t i = 0; i < n; ++i) {
            const int32_t from = ReadInt32FromStream(aStream), to = ReadInt32FromStream(aStream);
            const auto count = static_cast<int32_t>(boxes.size());
            if (from < 0 || from >= count || to < 0 || to >= count)
                RaiseUserErrorFmt("Invalid box index in line %d", {i});
            auto* line = new TcdLine(this, boxes[from], boxes[to]);
            try {
                line->LoadFromStream(aStream);
            } catch (...) {
                // The boxes get the line only after its record has been read, so a failed read has
                // to delete it here.
                delete line;
                throw;
            }
            boxes[from]->AddLine(line);
            boxes[to]->AddLine(line);
        }
    } catch (...) {
        // The bracket is closed on failure too, and the modified mark cleared, before the error
        // goes on to the caller.
        EndChange();
        SetModified(false);
        throw;
    }
    EndChange();
    SetModified(false);
}

std::string Hex(const std::string& aBytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    // unsigned char keeps the shift within 0..15; a negative char would index before the digits.
    for (unsigned char c : aBytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

std::string FromHex(const std::string& aHex) {
    std::string bytes, digits;
    for (char c : aHex)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    // Works on whole pairs, so a lone last digit is dropped. Blanks are already filtered out: "48
    // 69" gives the two bytes of "Hi".
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace vor::test
