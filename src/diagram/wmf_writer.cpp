/*
 * Records Qt painting as a 16-bit Windows metafile and returns it as bytes or writes it to disk.
 * Painting on the device drives its engine: updateState notes the new pen, brush, font and
 * transform, and the draw calls turn them into metafile objects just before a figure needs them.
 * Each figure becomes one or more records in a list that begin clears. Bytes then serialises the
 * list behind its two headers, whose totals can be counted only once recording is finished. Object
 * numbers depend on the order of create and delete records, so these must go through NewObject and
 * Replace.
 */
#include "diagram/wmf_writer.hpp"

#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "core/exceptions.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

// record functions of the metafile
constexpr uint16_t META_EOF = 0x0000;
constexpr uint16_t META_SETBKMODE = 0x0102;
constexpr uint16_t META_SETPOLYFILLMODE = 0x0106;
constexpr uint16_t META_SETTEXTALIGN = 0x012E;
constexpr uint16_t META_SELECTOBJECT = 0x012D;
constexpr uint16_t META_DELETEOBJECT = 0x01F0;
constexpr uint16_t META_SETTEXTCOLOR = 0x0209;
constexpr uint16_t META_SETWINDOWORG = 0x020B;
constexpr uint16_t META_SETWINDOWEXT = 0x020C;
constexpr uint16_t META_LINETO = 0x0213;
constexpr uint16_t META_MOVETO = 0x0214;
constexpr uint16_t META_CREATEPENINDIRECT = 0x02FA;
constexpr uint16_t META_CREATEFONTINDIRECT = 0x02FB;
constexpr uint16_t META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr uint16_t META_POLYGON = 0x0324;
constexpr uint16_t META_POLYLINE = 0x0325;
constexpr uint16_t META_ELLIPSE = 0x0418;
constexpr uint16_t META_RECTANGLE = 0x041B;
constexpr uint16_t META_TEXTOUT = 0x0521;
constexpr uint16_t META_STRETCHDIB = 0x0F43;

// Keeps sides and coordinates inside a signed 16-bit word, whose limit is 32767, with a little
// room to spare.
constexpr int32_t kMaxSide = 32000;
constexpr int32_t kPixelsPerInch = 96;

// Clamps before narrowing: 40000 becomes 32000, where a bare cast would wrap to -25536 and throw
// the point to the opposite side.
int16_t Coord(double aValue) {
    return static_cast<int16_t>(std::clamp<long>(std::lround(aValue), -kMaxSide, kMaxSide));
}

// Red goes into the lowest byte, the reverse of Qt's own packing: red 255, green 128, blue 0 gives
// 0x000080FF. Alpha is dropped.
uint32_t ColorRef(const QColor& aColor) {
    return static_cast<uint32_t>(aColor.red()) | (static_cast<uint32_t>(aColor.green()) << 8) |
           (static_cast<uint32_t>(aColor.blue()) << 16);
}

//! One record under construction: its parameters as 16-bit words.
class TRecord {
public:
    explicit TRecord(uint16_t aFunction) : fFunction(aFunction) {}
    // Keeps the low 16 bits, so a negative value is stored in two's complement: -12 becomes
    // 0xFFF4.
    TRecord& Word(int32_t aValue) {
        fWords.push_back(static_cast<uint16_t>(aValue & 0xFFFF));
        return *this;
    }
    // Low word first: 0x00CC0020 is stored as 0x0020, 0x00CC.
    TRecord& DWord(uint32_t aValue) {
        Word(static_cast<int32_t>(aValue & 0xFFFF));
        Word(static_cast<int32_t>(aValue >> 16));
        return *this;
    }
    //! Bytes packed two to a word, low byte first, padded with a zero byte.
    TRecord& Bytes(std::string_view aBytes) {
        // "abc" becomes the words 0x6261 and 0x0063. The padding is not marked, so a record that
        // needs the true length must store it separately.
        for (size_t i = 0; i < aBytes.size(); i += 2) {
            const uint8_t lo = static_cast<uint8_t>(aBytes[i]);
            const uint8_t hi = i + 1 < aBytes.size() ? static_cast<uint8_t>(aBytes[i + 1]) : 0;
            fWords.push_back(static_cast<uint16_t>(lo | (hi << 8)));
        }
        return *this;
    }
    uint16_t Function() const noexcept { return fFunction; }
    const std::vector<uint16_t>& Words() const noexcept { return fWords; }

private:
    uint16_t fFunction;
    std::vector<uint16_t> fWords;
};

} // namespace

// Holds the recorded drawing together with a model of the reader's object table. Pen, brush and
// font each have a current slot and a flag telling whether that slot still matches the painter's
// state.
class TcWmfPaintEngine : public QPaintEngine {
public:
    // Declares all features, so Qt does not emulate any of them and hands over untransformed
    // coordinates; the draw methods have to apply fTransform themselves.
    TcWmfPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice* aDevice) override {
        fDevice = aDevice;
        // A full reset lets the same device be painted on again; old slots and flags would refer
        // to objects the new record list never creates.
        fRecords.clear();
        fSlots.clear();
        fPen = fBrush = fFont = -1;
        fHavePen = fHaveBrush = fHaveFont = false;
        Add(TRecord(META_SETWINDOWORG).Word(0).Word(0));
        // Parameters go in reverse order of the drawing call, hence height before width here and y
        // before x in most records.
        Add(TRecord(META_SETWINDOWEXT).Word(aDevice->height()).Word(aDevice->width()));
        Add(TRecord(META_SETBKMODE).Word(1));       // transparent text background
        Add(TRecord(META_SETPOLYFILLMODE).Word(2)); // winding
        Add(TRecord(META_SETTEXTALIGN).Word(0x18)); // text at its base line
        // Marks where the setup records end, so that RecordCount can leave them out.
        fHeaderRecords = fRecords.size();
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Adds no record itself: it stores the new state and marks the object as outdated. A pen that
    // is set but never drawn with thus takes no space in the file.
    void updateState(const QPaintEngineState& aState) override {
        const QPaintEngine::DirtyFlags flags = aState.state();
        if (flags & DirtyPen) fHavePen = false, fStatePen = aState.pen();
        if (flags & DirtyBrush) fHaveBrush = false, fStateBrush = aState.brush();
        if (flags & DirtyFont) fHaveFont = false, fStateFont = aState.font();
        if (flags & DirtyTransform) fTransform = aState.transform();
    }

    void drawRects(const QRectF* aRects, int aCount) override {
        SelectPenAndBrush();
        for (int i = 0; i < aCount; ++i) {
            if (!fTransform.isIdentity() && !fTransform.isTranslating()) {
                drawPath(RectPath(aRects[i]));
                continue;
            }
            // A rectangle at (10, 20) of 30 x 40 without a transform is written as bottom 61,
            // right 41, top 20, left 10.
            const QRectF r = fTransform.mapRect(aRects[i]);
            // the figure covers its rectangle and, with a pen, the pixel line
            // beyond its right and bottom edge: the metafile's rectangle ends
            // one pixel further
            Add(TRecord(META_RECTANGLE)
                    .Word(Coord(r.bottom() + 1))
                    .Word(Coord(r.right() + 1))
                    .Word(Coord(r.top()))
                    .Word(Coord(r.left())));
        }
    }
    void drawRects(const QRect* aRects, int aCount) override {
        for (int i = 0; i < aCount; ++i) {
            // Converted by position and size, so the right edge is x + width and not the integer
            // rectangle's right(), which is one less.
            const QRectF r(aRects[i]);
            drawRects(&r, 1);
        }
    }

    void drawLines(const QLineF* aLines, int aCount) override {
        // A line has no area, so the brush is left as it is.
        SelectPen();
        for (int i = 0; i < aCount; ++i) {
            const QPointF a = fTransform.map(aLines[i].p1()), b = fTransform.map(aLines[i].p2());
            // The line record holds only its end point; the move before it sets the start.
            Add(TRecord(META_MOVETO).Word(Coord(a.y())).Word(Coord(a.x())));
            Add(TRecord(META_LINETO).Word(Coord(b.y())).Word(Coord(b.x())));
        }
    }
    void drawLines(const QLine* aLines, int aCount) override {
        for (int i = 0; i < aCount; ++i) {
            const QLineF l(aLines[i]);
            drawLines(&l, 1);
        }
    }

    void drawEllipse(const QRectF& aRect) override {
        if (!fTransform.isIdentity() && !fTransform.isTranslating()) {
            QPainterPath path;
            path.addEllipse(aRect);
            drawPath(path);
            return;
        }
        SelectPenAndBrush();
        // Same edge rule as for rectangles: right and bottom end one pixel further.
        const QRectF r = fTransform.mapRect(aRect);
        Add(TRecord(META_ELLIPSE)
                .Word(Coord(r.bottom() + 1))
                .Word(Coord(r.right() + 1))
                .Word(Coord(r.top()))
                .Word(Coord(r.left())));
    }
    void drawEllipse(const QRect& aRect) override { drawEllipse(QRectF(aRect)); }

    void drawPolygon(const QPointF* aPoints, int aCount, PolygonDrawMode aMode) override {
        if (aCount < 1) return;
        std::vector<QPointF> points(aPoints, aPoints + aCount);
        // The mode decides only between an open polyline and a closed, filled polygon.
        Poly(points, aMode != PolylineMode);
    }
    void drawPolygon(const QPoint* aPoints, int aCount, PolygonDrawMode aMode) override {
        std::vector<QPointF> points(aPoints, aPoints + aCount);
        if (!points.empty()) Poly(points, aMode != PolylineMode);
    }

    void drawPath(const QPainterPath& aPath) override {
        // curves become polygons: a filled path as its fill polygons, its
        // outline as polylines of its sub-paths
        if (fStateBrush.style() != Qt::NoBrush) {
            // The fill goes first and without a pen, since otherwise the edges of each fill
            // polygon would be outlined too. The flag is cleared both before and after, so that
            // SelectPen creates the empty pen for the fill and the real one for what follows.
            const QPen pen = fStatePen;
            fStatePen = QPen(Qt::NoPen);
            fHavePen = false;
            for (const QPolygonF& polygon : aPath.toFillPolygons(fTransform))
                PolyMapped(std::vector<QPointF>(polygon.begin(), polygon.end()), true);
            fStatePen = pen;
            fHavePen = false;
        }
        // Both polygon conversions already apply fTransform, which is why the points go to
        // PolyMapped; Poly would transform them a second time.
        if (fStatePen.style() != Qt::NoPen)
            for (const QPolygonF& polygon : aPath.toSubpathPolygons(fTransform))
                PolyMapped(std::vector<QPointF>(polygon.begin(), polygon.end()), false);
    }

    void drawTextItem(const QPointF& aPoint, const QTextItem& aTextItem) override {
        const std::string text = Utf8ToAnsi(aTextItem.text().toStdString());
        if (text.empty()) return;
        // The font comes with the text item and not from the painter state noted in updateState.
        SelectFont(aTextItem.font());
        // The text colour is no part of the font object, so it is written before each text.
        Add(TRecord(META_SETTEXTCOLOR).DWord(ColorRef(fStatePen.color())));
        // Qt gives the point on the base line, which agrees with the text alignment set in begin,
        // so no ascent has to be added.
        const QPointF p = fTransform.map(aPoint);
        TRecord record(META_TEXTOUT);
        // The length counts bytes of the converted text without padding: "abc" gives the word 3,
        // two words of text, then y and x.
        record.Word(static_cast<int32_t>(text.size())).Bytes(text).Word(Coord(p.y())).Word(Coord(p.x()));
        Add(std::move(record));
    }

    void drawPixmap(const QRectF& aRect, const QPixmap& aPixmap, const QRectF& aSource) override {
        drawImage(aRect, aPixmap.toImage(), aSource, Qt::AutoColor);
    }
    void drawImage(const QRectF& aRect, const QImage& aImage, const QRectF& aSource,
                   Qt::ImageConversionFlags) override {
        // The conversion gives every source the same layout of three bytes per pixel, which the
        // copy loop relies on. An empty result adds no record.
        const QImage image = aImage.copy(aSource.toRect()).convertToFormat(QImage::Format_RGB888);
        if (image.isNull()) return;
        const QRectF r = fTransform.mapRect(aRect);
        // a device-independent bitmap of 24 bits, rows bottom up, each padded to 4 bytes
        const int32_t w = image.width(), h = image.height();
        // Rounds the row up to a multiple of 4: 5 pixels take 15 bytes and are stored in 16.
        const int32_t stride = (w * 3 + 3) & ~3;
        std::string dib;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                dib.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        auto put16 = [&](uint16_t v) {
            dib.push_back(static_cast<char>(v & 0xFF));
            dib.push_back(static_cast<char>(v >> 8));
        };
        // The 40-byte bitmap header, little-endian throughout. A positive height means that the
        // rows follow bottom up, so it must agree with the direction of the loop below.
        put32(40);
        put32(static_cast<uint32_t>(w));
        put32(static_cast<uint32_t>(h));
        put16(1);
        put16(24);
        put32(0);
        put32(static_cast<uint32_t>(stride * h));
        put32(3780);
        put32(3780);
        put32(0);
        put32(0);
        for (int32_t y = h - 1; y >= 0; --y) {
            const uchar* line = image.constScanLine(y);
            // Starts out as zeros, so the padding at the end of the row needs no extra step.
            std::string row(static_cast<size_t>(stride), '\0');
            for (int32_t x = 0; x < w; ++x) {
                // The bitmap wants blue, green, red where the image has red, green, blue, so the
                // outer two bytes change places.
                row[static_cast<size_t>(3 * x)] = static_cast<char>(line[3 * x + 2]);
                row[static_cast<size_t>(3 * x + 1)] = static_cast<char>(line[3 * x + 1]);
                row[static_cast<size_t>(3 * x + 2)] = static_cast<char>(line[3 * x]);
            }
            dib += row;
        }
        TRecord record(META_STRETCHDIB);
        // The source comes first, with its size in bitmap pixels and its origin at 0, then the
        // target rectangle; the reader stretches one onto the other.
        record.DWord(0x00CC0020).Word(0).Word(h).Word(w).Word(0).Word(0);
        record.Word(Coord(r.height())).Word(Coord(r.width())).Word(Coord(r.top())).Word(Coord(r.left()));
        record.Bytes(dib);
        Add(std::move(record));
    }

    std::string Bytes(int32_t aWidth, int32_t aHeight) const {
        std::string out;
        auto put16 = [&](uint32_t v) {
            out.push_back(static_cast<char>(v & 0xFF));
            out.push_back(static_cast<char>((v >> 8) & 0xFF));
        };
        auto put32 = [&](uint32_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        // the placeable header, its checksum the XOR of its first ten words
        const uint16_t header[10] = {
            0xCDD7,         0x9AC6, 0, 0, 0, static_cast<uint16_t>(aWidth), static_cast<uint16_t>(aHeight),
            kPixelsPerInch, 0,      0};
        uint16_t checksum = 0;
        for (uint16_t w : header) {
            put16(w);
            checksum ^= w;
        }
        put16(checksum);
        // Sizes count 16-bit words: 9 for the header, and for each record 3 for its length and
        // function plus its parameters. With only the five setup records that is 9 + 5 + 5 + 4 + 4
        // + 4, and 3 for the end record make 34. The placeable header in front is not counted.
        uint32_t size = 9, maxRecord = 3;
        for (const TRecord& r : fRecords) {
            const uint32_t words = 3 + static_cast<uint32_t>(r.Words().size());
            size += words;
            maxRecord = std::max(maxRecord, words);
        }
        size += 3; // the end record
        put16(1);  // in memory
        put16(9);  // header words
        put16(0x0300);
        put32(size);
        // Slots are reused, so the size of the table is the largest number of objects alive at one
        // time, not the number created.
        put16(static_cast<uint32_t>(std::max<size_t>(fSlots.size(), 1)));
        put32(maxRecord);
        put16(0);
        for (const TRecord& r : fRecords) {
            put32(3 + static_cast<uint32_t>(r.Words().size()));
            put16(r.Function());
            for (uint16_t w : r.Words())
                put16(w);
        }
        put32(3);
        put16(META_EOF);
        return out;
    }
    size_t RecordCount() const noexcept {
        // The smaller of the two values is subtracted, so the unsigned result cannot wrap below
        // zero.
        return fRecords.size() - std::min(fRecords.size(), fHeaderRecords);
    }

private:
    static QPainterPath RectPath(const QRectF& aRect) {
        QPainterPath path;
        path.addRect(aRect);
        return path;
    }

    void Add(TRecord aRecord) { fRecords.push_back(std::move(aRecord)); }

    //! An object goes into the lowest free slot of the metafile's table.
    int32_t NewObject(TRecord aCreate) {
        Add(std::move(aCreate));
        // A create record carries no number: the reader itself puts the object into its lowest
        // free slot. This search must follow the same rule, or later select and delete records
        // would hit the wrong object.
        const auto free = std::find(fSlots.begin(), fSlots.end(), false);
        int32_t slot;
        if (free == fSlots.end()) {
            fSlots.push_back(true);
            slot = static_cast<int32_t>(fSlots.size() - 1);
        } else {
            *free = true;
            slot = static_cast<int32_t>(free - fSlots.begin());
        }
        Add(TRecord(META_SELECTOBJECT).Word(slot));
        return slot;
    }
    // Creates and selects the new object before deleting the old one, so the selected object is
    // never the one deleted. The first pen gets slot 0; a second pen gets slot 1 and then frees 0,
    // which the next object created takes over.
    void Replace(int32_t& aCurrent, TRecord aCreate) {
        const int32_t old = aCurrent;
        aCurrent = NewObject(std::move(aCreate));
        if (old >= 0) {
            Add(TRecord(META_DELETEOBJECT).Word(old));
            fSlots[static_cast<size_t>(old)] = false;
        }
    }

    void SelectPen() {
        // Still current since the last change of state, so a run of figures with the same pen
        // shares one object.
        if (fHavePen) return;
        fHavePen = true;
        int32_t style = 0;
        switch (fStatePen.style()) {
        case Qt::NoPen:
            style = 5;
            break;
        case Qt::DashLine:
            style = 1;
            break;
        case Qt::DotLine:
            style = 2;
            break;
        case Qt::DashDotLine:
            style = 3;
            break;
        case Qt::DashDotDotLine:
            style = 4;
            break;
        // Solid lines and custom dash patterns both end up as solid.
        default:
            break;
        }
        // Qt's width 0 means a line of one pixel, so the width is raised to at least 1; 2.5 rounds
        // to 3. The transform does not scale it.
        const int32_t width = std::max(1, static_cast<int32_t>(std::lround(fStatePen.widthF())));
        Replace(fPen, std::move(TRecord(META_CREATEPENINDIRECT)
                                    .Word(style)
                                    .Word(width)
                                    .Word(0)
                                    .DWord(ColorRef(fStatePen.color()))));
    }
    void SelectBrush() {
        if (fHaveBrush) return;
        fHaveBrush = true;
        // Besides the empty brush and the diagonal cross, every brush style is written as solid in
        // the brush colour.
        int32_t style = 0, hatch = 0;
        if (fStateBrush.style() == Qt::NoBrush)
            style = 1;
        else if (fStateBrush.style() == Qt::DiagCrossPattern)
            style = 2, hatch = 5;
        Replace(fBrush, std::move(TRecord(META_CREATEBRUSHINDIRECT)
                                      .Word(style)
                                      .DWord(ColorRef(fStateBrush.color()))
                                      .Word(hatch)));
    }
    void SelectPenAndBrush() {
        SelectPen();
        SelectBrush();
    }
    void SelectFont(const QFont& aFont) {
        // updateState and begin clear the flag; the comparison catches a text item that brings a
        // different font without a change of state.
        if (fHaveFont && aFont == fLastFont) return;
        fHaveFont = true;
        fLastFont = aFont;
        // A font sized in points has no pixel size and is converted at 96 dots per inch: 10 points
        // give 13.33, rounded to 13.
        const int32_t height = aFont.pixelSize() > 0
                                   ? aFont.pixelSize()
                                   : static_cast<int32_t>(std::lround(aFont.pointSizeF() * 96 / 72));
        // The face name field has room for 32 bytes including the closing zero, so the name is cut
        // at 31.
        std::string face = Utf8ToAnsi(aFont.family().toStdString()).substr(0, 31);
        face.push_back('\0');
        TRecord record(META_CREATEFONTINDIRECT);
        // A negative height asks for the height of the characters, a positive one for that of the
        // whole cell.
        record.Word(-height).Word(0).Word(0).Word(0).Word(aFont.bold() ? 700 : 400);
        // Built from a list of characters because a string literal would end at its first zero
        // byte; all eight bytes must be present for the face name to start at its proper place.
        const std::string flags{static_cast<char>(aFont.italic() ? 1 : 0),
                                static_cast<char>(aFont.underline() ? 1 : 0),
                                static_cast<char>(aFont.strikeOut() ? 1 : 0),
                                '\1', // default character set
                                '\0',
                                '\0',
                                '\0',
                                '\0'};
        record.Bytes(flags).Bytes(face);
        Replace(fFont, std::move(record));
    }

    void Poly(const std::vector<QPointF>& aPoints, bool aClosed) {
        std::vector<QPointF> mapped;
        mapped.reserve(aPoints.size());
        for (const QPointF& p : aPoints)
            mapped.push_back(fTransform.map(p));
        PolyMapped(mapped, aClosed);
    }
    // Expects device coordinates. Fewer than 2 or more than 8000 points add no record, and the pen
    // and brush are then not touched either.
    void PolyMapped(const std::vector<QPointF>& aPoints, bool aClosed) {
        if (aPoints.size() < 2 || aPoints.size() > 8000) return;
        if (aClosed)
            SelectPenAndBrush();
        else
            SelectPen();
        TRecord record(aClosed ? META_POLYGON : META_POLYLINE);
        record.Word(static_cast<int32_t>(aPoints.size()));
        // Points are stored x before y, unlike the single coordinates in the other records.
        for (const QPointF& p : aPoints)
            record.Word(Coord(p.x())).Word(Coord(p.y()));
        Add(std::move(record));
    }

    QPaintDevice* fDevice = nullptr;
    std::vector<TRecord> fRecords;
    size_t fHeaderRecords = 0;
    // One entry for each slot of the reader's object table, true while the slot is taken. Entries
    // are never removed, as Bytes takes the table size from here.
    std::vector<bool> fSlots;
    // The slot of the selected object, or -1 before the first one, in which case Replace has
    // nothing to delete.
    int32_t fPen = -1, fBrush = -1, fFont = -1;
    bool fHavePen = false, fHaveBrush = false, fHaveFont = false;
    QPen fStatePen;
    QBrush fStateBrush;
    QFont fStateFont, fLastFont;
    QTransform fTransform;
};

TcWmfPaintDevice::TcWmfPaintDevice(int32_t aWidth, int32_t aHeight) : fWidth(aWidth), fHeight(aHeight) {
    // Checked before the engine exists: a larger picture could not be addressed, as Coord would
    // squeeze its far parts onto the edge.
    if (aWidth <= 0 || aHeight <= 0 || aWidth > kMaxSide || aHeight > kMaxSide)
        RaiseUserErrorFmt("The diagram picture would be %d x %d pixels", {aWidth, aHeight});
    fEngine = std::make_unique<TcWmfPaintEngine>();
}

// Defined here because the engine must be a complete type where the unique pointer deletes it.
TcWmfPaintDevice::~TcWmfPaintDevice() = default;

QPaintEngine* TcWmfPaintDevice::paintEngine() const {
    return fEngine.get();
}

int TcWmfPaintDevice::metric(PaintDeviceMetric aMetric) const {
    switch (aMetric) {
    case PdmWidth:
        return fWidth;
    case PdmHeight:
        return fHeight;
    case PdmWidthMM:
        // Integer arithmetic that stands for 25.4 mm to the inch and cuts off fractions: 960
        // pixels give 254 mm, 96 pixels give 25.
        return fWidth * 254 / (kPixelsPerInch * 10);
    case PdmHeightMM:
        return fHeight * 254 / (kPixelsPerInch * 10);
    case PdmNumColors:
        return 0x7FFFFFFF;
    case PdmDepth:
        return 24;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return kPixelsPerInch;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    default:
        return 0;
    }
}

// Serialises the whole record list on each call, with the device's size as the bounding box.
std::string TcWmfPaintDevice::Bytes() const {
    return fEngine->Bytes(fWidth, fHeight);
}

size_t TcWmfPaintDevice::RecordCount() const {
    return fEngine->RecordCount();
}

void TcWmfPaintDevice::SaveToFile(const std::string& aFileName) const {
    const std::string bytes = Bytes();
    std::ofstream file(aFileName, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Tested after close, so that a failed open, a failed write and a failure while flushing the
    // last buffer are all reported here.
    if (!file) RaiseUserErrorFmt("Cannot write the picture \"%s\"", {aFileName});
}

} // namespace vor
