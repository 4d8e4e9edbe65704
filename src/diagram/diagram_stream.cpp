// The diagram stream: the frame (version, style, scales, scroll positions,
// print scale), the element records behind their type codes ended by a 0,
// and the line record that derived diagrams embed in their own sections.
// Integers are 32-bit little-endian, strings the core library's stream
// strings. Versions 1 to 8 are read; version 8 is written.
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "diagram/diagram.hpp"
#include "diagram/line.hpp"
#include "diagram/line_texts.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/style.hpp"
#include "diagram/text_plane.hpp"

namespace vor {

uint8_t ReadByteFromStream(TStream& aStream) {
    if (aStream.Remaining() < 1) RaiseUserError("Error reading stream");
    return aStream.ReadByte();
}

namespace {

// Both limits are inclusive. The value is already consumed when it is tested, so after a refusal
// the stream stands behind it.
int32_t ReadBounded(TStream& aStream, int32_t aMin, int32_t aMax, const char* aWhat) {
    const int32_t v = ReadInt32FromStream(aStream);
    if (v < aMin || v > aMax) RaiseUserErrorFmt("Invalid %s %d in the diagram stream", {aWhat, v});
    return v;
}

// Twenty values of this size still add up to 2,000,000,000, which fits a signed 32-bit integer.
constexpr int32_t kMaxCoordinate = 100000000;

} // namespace

int32_t ReadCoordinateFromStream(TStream& aStream) {
    return ReadBounded(aStream, -kMaxCoordinate, kMaxCoordinate, "coordinate");
}

int32_t ReadSizeFromStream(TStream& aStream) {
    return ReadBounded(aStream, 0, kMaxCoordinate, "size");
}

int32_t ReadFontHeightFromStream(TStream& aStream) {
    return ReadBounded(aStream, -10000, 10000, "font height");
}

int32_t ReadCountFromStream(TStream& aStream, int64_t aEntryBytes, const char* aWhat) {
    const int32_t n = ReadInt32FromStream(aStream);
    // The product is formed in 64 bits, since a large count times the entry size would overflow
    // 32. With 20 bytes left and entries of 8, a count of 2 passes (16) and 3 is refused (24).
    if (n < 0 || static_cast<int64_t>(n) * aEntryBytes > aStream.Remaining())
        RaiseUserErrorFmt("Invalid %s count %d in the diagram stream", {std::string(aWhat), n});
    return n;
}

// ---- the registry of type codes

void TcdElementTypes::Register(TcdElementType aType) {
    // Codes stay unique: an entry with the same code is dropped, and its replacement goes to the
    // end, where CodeOf looks first.
    fTypes.erase(std::remove_if(fTypes.begin(), fTypes.end(),
                                [&](const TcdElementType& t) { return t.Code == aType.Code; }),
                 fTypes.end());
    fTypes.push_back(std::move(aType));
}

int32_t TcdElementTypes::CodeOf(const TcdObject& aObject) const {
    // The test built by Of is a dynamic_cast, which objects of subclasses pass too. Walking from
    // the newest entry lets a subclass registered after its base be found before the base entry
    // matches.
    for (auto it = fTypes.rbegin(); it != fTypes.rend(); ++it)
        if (it->Matches(aObject)) return it->Code;
    return 0;
}

// The pointer leads into the vector, so a later Register on the same registry can invalidate it.
const TcdElementType* TcdElementTypes::Find(int32_t aCode) const {
    for (const TcdElementType& t : fTypes)
        if (t.Code == aCode) return &t;
    return nullptr;
}

TcdObject* TcdElementTypes::Create(int32_t aCode, TcdDiagram& aDiagram) const {
    const TcdElementType* t = Find(aCode);
    return t ? t->Create(aDiagram) : nullptr;
}

const TcdElementTypes& BaseElementTypes() {
    // Built once, on the first call, so it does not depend on the initialisation order of other
    // statics.
    static const TcdElementTypes types = [] {
        TcdElementTypes t;
        // These codes are written into streams; renumbering them would make existing streams load
        // as the wrong class or fail.
        t.Register(TcdElementTypes::Of<TcdText>(1, "TcdText"));
        t.Register(TcdElementTypes::Of<TcdPlane>(2, "TcdPlane"));
        return t;
    }();
    return types;
}

const TcdElementTypes& TcdDiagram::ElementTypes() const {
    return BaseElementTypes();
}

// ---- the frame

namespace {

void WriteMulDiv(TStream& aStream, TMulDiv aScale) {
    aStream.WriteInt32(aScale.M);
    aStream.WriteInt32(aScale.D);
}

TMulDiv ReadMulDiv(TStream& aStream) {
    TMulDiv s;
    s.M = ReadInt32FromStream(aStream);
    s.D = ReadInt32FromStream(aStream);
    // a scale of zero would divide by zero in every conversion; a zoom of a
    // million or more is no diagram's
    constexpr int32_t kMaxScalePart = 1000000;
    // Negative parts are refused as well, and the upper limit is inclusive: 1000000/1 passes,
    // 1000001/1 does not.
    if (s.M <= 0 || s.D <= 0 || s.M > kMaxScalePart || s.D > kMaxScalePart)
        RaiseUserErrorFmt("Invalid diagram scale %d/%d", {s.M, s.D});
    return s;
}

} // namespace

// Writes the fields in exactly the order LoadFromStream reads them; nothing in the frame is
// tagged, so a change on one side needs the same change on the other, and a new version number if
// older streams are to stay readable. Afterwards Version() reports 8, even for a diagram loaded
// from an older stream.
void TcdDiagram::SaveToStream(TStream& aStream) {
    fModified = false;
    fVersion = 8;
    aStream.WriteInt32(fVersion);
    WriteStringToStream(aStream, fStyle->Name());
    WriteMulDiv(aStream, fScaleMD);
    WriteMulDiv(aStream, fScaleMD100);
    // a diagram without a scroll box writes the positions as 0
    const QPoint scroll = ScrollPosition();
    aStream.WriteInt32(scroll.x());
    aStream.WriteInt32(scroll.y());
    WriteMulDiv(aStream, fScaleMDPrint);
    for (TcdObject* o : Components()) {
        const int32_t code = GetStreamTypeCode(*o);
        // An element without a registered code is left out. Writing its 0 would end the list
        // early, because the loader takes the first code that is not positive as the end.
        if (code <= 0) continue;
        aStream.WriteInt32(code);
        o->SaveToStream(aStream);
    }
    aStream.WriteInt32(0);
}

void TcdDiagram::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    fLoading = true;
    BeginChange();
    try {
        InitStaticDiagramObjects();
        // Stored in the member before anything else is read, because element records consult
        // Version() to decide which fields they contain.
        fVersion = ReadInt32FromStream(aStream);
        if (fVersion < 1 || fVersion > 8)
            RaiseUserErrorFmt("Unsupported diagram stream version %d (versions 1 to 8 are read)", {fVersion});
        TcdStyle* style = fBaseStyle;
        if (fVersion > 1) {
            const std::string name = ReadStringFromStream(aStream);
            // An unregistered name falls back to the base style without an error, unlike in the
            // constructor. The name is read even when a forced style replaces it, to keep the
            // stream in step.
            if (TcdStyle* found = DiagramStyles().GetStyle(name)) style = found;
        }
        if (aForcedStyle) style = aForcedStyle;
        // Must precede the scales, since SetScaleMD100 lets the current style derive its internal
        // sizes.
        fStyle = style;
        SetScaleMD(ReadMulDiv(aStream));
        SetScaleMD100(ReadMulDiv(aStream));
        if (fVersion > 5) {
            // Both positions are consumed even without a scroll box; otherwise the print scale
            // behind them would be read from the wrong bytes.
            const int32_t h = ReadInt32FromStream(aStream);
            const int32_t v = ReadInt32FromStream(aStream);
            if (fScrollbox) fScrollbox->SetScrollPosition({h, v});
        }
        if (fVersion > 6) SetScaleMDPrint(ReadMulDiv(aStream));
        if (fVersion > 7) {
            for (int32_t code = ReadInt32FromStream(aStream); code > 0; code = ReadInt32FromStream(aStream)) {
                TcdObject* o = CreateStreamObject(code);
                // Records carry no length, so an unknown one cannot be skipped and loading has to
                // stop.
                if (!o) RaiseUserErrorFmt("Unknown element type %d in the diagram stream", {code});
                // Added before its record is read, so an element whose record fails is already
                // part of the diagram.
                Add(o, 0, 0, false);
                o->LoadFromStream(aStream);
            }
        }
    } catch (...) {
        // Balances BeginChange on the failing path; without it the diagram would count as changing
        // forever. The modified flag is cleared after EndChange, so a mark set by the closing
        // change does not stay.
        EndChange();
        fModified = false;
        fLoading = false;
        throw;
    }
    EndChange();
    fModified = false;
    fLoading = false;
}

// ---- the line record

void TcdLine::SaveToStream(TStream& aStream) {
    TcdObject::SaveToStream(aStream);
    aStream.WriteByte(fLineType);
    aStream.WriteByte(fLineStyle);
    std::vector<TcdLineCon*> chain;
    // Follows the links from the first part, connector by connector, so that the points are
    // written in the order along the line, whatever order fConnectors has.
    for (TcdLinePart* p = fFromLinePart; p && p->ToConnector(); p = p->ToConnector()->ToLinePart()) {
        chain.push_back(p->ToConnector());
        if (chain.size() > fConnectors.size()) break; // a broken chain never loops
    }
    aStream.WriteInt32(static_cast<int32_t>(chain.size()));
    for (TcdLineCon* c : chain) {
        // The centre is stored, with integer halving: left 10 and width 7 give 13.
        aStream.WriteInt32(c->IntLeft() + c->IntWidth() / 2);
        aStream.WriteInt32(c->IntTop() + c->IntHeight() / 2);
        aStream.WriteByte(c->AutoPosition() ? 1 : 0);
    }
    WriteStringToStream(aStream, CommentStr());
    WriteStringToStream(aStream, MasterCardTextStr());
    WriteStringToStream(aStream, DetailCardTextStr());
    WriteStringToStream(aStream, FromCommentStr());
    WriteStringToStream(aStream, ToCommentStr());
    aStream.WriteInt32(fMinMasters);
    aStream.WriteInt32(fMaxMasters);
    aStream.WriteInt32(fMinDetails);
    aStream.WriteInt32(fMaxDetails);
}

// The fields grow with the diagram's version: 2 adds the line type, 3 the auto-position flags and
// four more texts, 4 the cardinalities, 5 the line style. Absent fields keep the values the line
// already has. The diagram's version, scale and scroll position must be set before this runs.
void TcdLine::LoadFromStream(TStream& aStream) {
    TcdObject::LoadFromStream(aStream);
    const int32_t version = fDiagram->Version();
    if (version > 1) {
        const uint8_t type = ReadByteFromStream(aStream);
        // Tested before the cast, so that no value above the last accepted enumerator reaches
        // fLineType.
        if (type > lt3PLine)
            RaiseUserErrorFmt("Invalid line type %d in the diagram stream", {static_cast<int>(type)});
        fLineType = static_cast<TcdLineType>(type);
    }
    if (version > 4) {
        const uint8_t style = ReadByteFromStream(aStream);
        if (style > lsDashDotDot)
            RaiseUserErrorFmt("Invalid line style %d in the diagram stream", {static_cast<int>(style)});
        fLineStyle = static_cast<TcdLineStyle>(style);
    }
    const int32_t n = ReadInt32FromStream(aStream);
    // every connector entry takes 8 bytes (9 from version 3): a count the
    // stream cannot hold is refused before anything is built for it
    const int64_t entry = version > 2 ? 9 : 8;
    if (n < 0 || static_cast<int64_t>(n) * entry > aStream.Remaining())
        RaiseUserErrorFmt("Invalid connector count %d in the diagram stream", {n});
    // There is one part more than connectors: a count of 0 gives a single part, and 2 gives part,
    // connector, part, connector, part. The links run both ways.
    std::vector<TcdLinePart*> parts{new TcdLinePart(fDiagram, this)};
    std::vector<TcdLineCon*> connectors;
    for (int32_t i = 0; i < n; ++i) {
        auto* c = new TcdLineCon(fDiagram, this, false);
        auto* p = new TcdLinePart(fDiagram, this);
        parts.back()->SetToConnector(c);
        c->SetFromLinePart(parts.back());
        c->SetToLinePart(p);
        p->SetFromConnector(c);
        connectors.push_back(c);
        parts.push_back(p);
    }
    fFromLinePart = parts.front();
    fToLinePart = parts.back();
    try {
        for (TcdLineCon* c : connectors) {
            const int32_t x = ReadCoordinateFromStream(aStream);
            const int32_t y = ReadCoordinateFromStream(aStream);
            if (version > 2) c->SetAutoPosition(ReadByteFromStream(aStream) != 0);
            // The stored centre is in internal units, while AddLineCon is given device positions
            // that include the scroll offset.
            AddLineCon(c, fDiagram->ieXPos(x), fDiagram->ieYPos(y));
        }
    } catch (...) {
        // the chain is the line's only when every part and connector is listed
        for (TcdLineCon* c : connectors)
            if (std::find(fConnectors.begin(), fConnectors.end(), c) == fConnectors.end()) delete c;
        // Parts are handed to AddLinePart only after this block, so here they are all still
        // unlisted and are deleted without a search.
        for (TcdLinePart* p : parts)
            delete p;
        fFromLinePart = fToLinePart = nullptr;
        throw;
    }
    for (TcdLinePart* p : parts)
        AddLinePart(p);
    SetCommentStr(ReadStringFromStream(aStream));
    if (version > 2) {
        SetMasterCardTextStr(ReadStringFromStream(aStream));
        SetDetailCardTextStr(ReadStringFromStream(aStream));
        SetFromCommentStr(ReadStringFromStream(aStream));
        SetToCommentStr(ReadStringFromStream(aStream));
    }
    if (version > 3) {
        fMinMasters = ReadInt32FromStream(aStream);
        fMaxMasters = ReadInt32FromStream(aStream);
        fMinDetails = ReadInt32FromStream(aStream);
        fMaxDetails = ReadInt32FromStream(aStream);
        // The bounds cross over: the from object receives the detail limits and the to object the
        // master limits.
        SetCardinality(fFromObject, fMinDetails, fMaxDetails);
        SetCardinality(fToObject, fMinMasters, fMaxMasters);
    }
    CorrectZOrder();
}

} // namespace vor
