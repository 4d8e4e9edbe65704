#include "classdiagramex/class_diagram_ex.hpp"

#include <QDate>
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "diagram/element_types.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/selection.hpp"
#include "diagram/style.hpp"
#include "diagram/text_plane.hpp"

namespace vor::cdclassex {

namespace {

//! A rule type byte of a stream: the six kinds the repository has.
bool IsStoredRuleType(uint8_t aType) {
    return aType <= ctIndex || aType == ctAnsiUnicity || aType == ctIndexUpper;
}

//! The rule record after its type byte. For a rule of a class every
//! attribute must be one the class holds.
TcdRule ReadRule(TStream& aStream, TcdRuleType aType, const TcdComplexClass* aClass) {
    TcdRule rule;
    rule.Type = aType;
    rule.SyncID = ReadInt32FromStream(aStream);
    rule.Name = ReadStringFromStream(aStream);
    const int32_t n = ReadCountFromStream(aStream, 4, "rule attribute");
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = ReadInt32FromStream(aStream);
        if (aClass && !aClass->AttributeBySyncID(id))
            RaiseInternalError("TcdConstaint.LoadFromStream", "Illegal rule definition");
        rule.AttributeIDs.push_back(id);
    }
    return rule;
}

void WriteRule(TStream& aStream, const TcdRule& aRule) {
    aStream.WriteByte(static_cast<uint8_t>(aRule.Type));
    aStream.WriteInt32(aRule.SyncID);
    WriteStringToStream(aStream, aRule.Name);
    aStream.WriteInt32(static_cast<int32_t>(aRule.AttributeIDs.size()));
    for (int32_t id : aRule.AttributeIDs)
        aStream.WriteInt32(id);
}

template <class T> void Unlist(std::vector<T*>& aList, T* aItem) {
    aList.erase(std::remove(aList.begin(), aList.end(), aItem), aList.end());
}

} // namespace

// ---- classes

TcdBaseClass::TcdBaseClass(TcdClassDiagramEx* aDiagram, uint32_t aInstanceID)
    : TcdDragObject(aDiagram, ooUpperLeft), fInstanceID(aInstanceID) {}

TcdBaseClass::~TcdBaseClass() {
    SetSyncID(-1);
}

TcdClassDiagramEx& TcdBaseClass::Diagram() const {
    return static_cast<TcdClassDiagramEx&>(*fDiagram);
}

void TcdBaseClass::SetSyncID(int32_t aValue) {
    if (aValue == fSyncID) return;
    auto& classes = Diagram().fClasses;
    if (fSyncID != -1) Unlist(classes, this);
    fSyncID = aValue;
    if (fSyncID != -1) classes.push_back(this);
}

TcdComplexClass::TcdComplexClass(TcdClassDiagramEx* aDiagram, uint32_t aInstanceID)
    : TcdBaseClass(aDiagram, aInstanceID) {}

const TcdAttribute* TcdComplexClass::AttributeBySyncID(int32_t aSyncID) const {
    for (const TcdAttribute& a : Attributes)
        if (a.SyncID == aSyncID) return &a;
    return nullptr;
}

void TcdComplexClass::DeriveGeometry() {
    // a box of the name with a row per attribute (none while collapsed)
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    c.SetFont_Name("Calibri");
    c.SetFont_Height(-12);
    const int32_t row = c.TextHeight("lMpqg!1") + 8;
    int32_t width = c.TextWidth(fName);
    const size_t rows = fCollapsed ? 1 : std::max<size_t>(Attributes.size(), 1);
    for (const TcdAttribute& a : Attributes)
        width = std::max(width, c.TextWidth(a.Name));
    SetIntBounds(fIntLeft, fIntTop, width + 12, row * static_cast<int32_t>(rows + 1));
    DeleteConnectionPoints();
    AddConnectionPoint(0, fIntHeight / 2);
    AddConnectionPoint(fIntWidth, fIntHeight / 2);
    AddConnectionPoint(fIntWidth / 2, 0);
    AddConnectionPoint(fIntWidth / 2, fIntHeight);
}

void TcdComplexClass::PaintOnCanvas(QPainter* aCanvas) {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    const TcdStyle& style = fDiagram->Style();
    c.SetPen_Color(clBlack);
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(fSelected                   ? style.FillColor_Selected()
                     : fModule && fModule->Color ? fModule->Color
                                                 : clWhite);
    c.Rectangle(0, 0, fIntWidth, fIntHeight);
    c.SetFont_Name("Calibri");
    c.SetFont_Height(-12);
    const int32_t row = c.TextHeight("lMpqg!1") + 8;
    c.SetBrush_Style(bsClear);
    c.SetFont_Style(fsBold);
    c.TextOut(6, 4, fName);
    c.SetFont_Style(0);
    if (fCollapsed) {
        c.TextOut(6, row + 4, "......");
        return;
    }
    for (size_t i = 0; i < Attributes.size(); ++i)
        c.TextOut(6, row * static_cast<int32_t>(i + 1) + 4, Attributes[i].Name);
}

void TcdComplexClass::LoadRecord(TStream& aStream, int32_t aVersion) {
    if (aVersion >= 105) fInstanceID = static_cast<uint32_t>(ReadInt32FromStream(aStream));
    SetSyncID(ReadInt32FromStream(aStream));
    fName = ReadStringFromStream(aStream);
    fModule = Diagram().FindModule(ReadInt32FromStream(aStream));
    Derivable = ReadStringFromStream(aStream);
    SDCX = ReadStringFromStream(aStream);
    Concept = ReadStringFromStream(aStream);
    ContentType = ReadStringFromStream(aStream);
    if (aVersion >= 103) fCollapsed = ReadByteFromStream(aStream) != 0;
    Groups.resize(ReadCountFromStream(aStream, 4 + 4 * 4, "group"));
    for (TcdGroup& g : Groups) {
        g.SyncID = ReadInt32FromStream(aStream);
        g.Name = ReadStringFromStream(aStream);
        g.SDCX = ReadStringFromStream(aStream);
        g.Concept = ReadStringFromStream(aStream);
        g.HistoryPattern = ReadStringFromStream(aStream);
        if (aVersion >= 104) g.VerantwoordingCategorie = ReadStringFromStream(aStream);
    }
    Attributes.resize(ReadCountFromStream(aStream, 8 + 4 * 8, "attribute"));
    for (TcdAttribute& a : Attributes) {
        a.SyncID = ReadInt32FromStream(aStream);
        a.Name = ReadStringFromStream(aStream);
        a.SDCX = ReadStringFromStream(aStream);
        a.Concept = ReadStringFromStream(aStream);
        a.PatternCode = ReadStringFromStream(aStream);
        a.ORWIndicator = ReadStringFromStream(aStream);
        a.RefersTo = ReadInt32FromStream(aStream);
        a.TypeName = ReadStringFromStream(aStream);
        a.Type = ReadStringFromStream(aStream);
        a.Derivable = ReadStringFromStream(aStream);
    }
    const int32_t rules = ReadCountFromStream(aStream, 13, "rule");
    IntraRules.clear();
    for (int32_t i = 0; i < rules; ++i) {
        const uint8_t type = ReadByteFromStream(aStream);
        if (!IsStoredRuleType(type))
            RaiseInternalError("TcdClassDiagramEx.Rule_CreateAndLoadFromStream", "Unsupported rule type");
        IntraRules.push_back(ReadRule(aStream, static_cast<TcdRuleType>(type), this));
    }
    fIntLeft = ReadCoordinateFromStream(aStream);
    fIntTop = ReadCoordinateFromStream(aStream);
}

void TcdComplexClass::SaveRecord(TStream& aStream) const {
    aStream.WriteInt32(static_cast<int32_t>(fInstanceID));
    aStream.WriteInt32(fSyncID);
    WriteStringToStream(aStream, fName);
    aStream.WriteInt32(fModule ? fModule->ID : 0);
    for (const std::string* s : {&Derivable, &SDCX, &Concept, &ContentType})
        WriteStringToStream(aStream, *s);
    aStream.WriteByte(fCollapsed ? 1 : 0);
    aStream.WriteInt32(static_cast<int32_t>(Groups.size()));
    for (const TcdGroup& g : Groups) {
        aStream.WriteInt32(g.SyncID);
        for (const std::string* s :
             {&g.Name, &g.SDCX, &g.Concept, &g.HistoryPattern, &g.VerantwoordingCategorie})
            WriteStringToStream(aStream, *s);
    }
    aStream.WriteInt32(static_cast<int32_t>(Attributes.size()));
    for (const TcdAttribute& a : Attributes) {
        aStream.WriteInt32(a.SyncID);
        for (const std::string* s : {&a.Name, &a.SDCX, &a.Concept, &a.PatternCode, &a.ORWIndicator})
            WriteStringToStream(aStream, *s);
        aStream.WriteInt32(a.RefersTo);
        for (const std::string* s : {&a.TypeName, &a.Type, &a.Derivable})
            WriteStringToStream(aStream, *s);
    }
    aStream.WriteInt32(static_cast<int32_t>(IntraRules.size()));
    for (const TcdRule& r : IntraRules)
        WriteRule(aStream, r);
    aStream.WriteInt32(fIntLeft);
    aStream.WriteInt32(fIntTop);
}

// ---- lines

void TcdReferenceLineData::LoadFromStream(TStream& aStream) {
    AttributeSyncID = ReadInt32FromStream(aStream);
}

void TcdReferenceLineData::SaveToStream(TStream& aStream) {
    aStream.WriteInt32(AttributeSyncID);
}

TcdReferenceLine::TcdReferenceLine(TcdClassDiagramEx* aDiagram, TcdBaseClass* aFrom, TcdBaseClass* aTo,
                                   std::unique_ptr<TcdReferenceLineData> aData)
    : TcdLine(aDiagram, aFrom, aTo, std::move(aData)) {
    aDiagram->fReferenceLines.push_back(this);
}

TcdReferenceLine::~TcdReferenceLine() {
    Unlist(static_cast<TcdClassDiagramEx*>(fDiagram)->fReferenceLines, this);
}

int32_t TcdReferenceLine::AttributeSyncID() const {
    return static_cast<const TcdReferenceLineData*>(ConData())->AttributeSyncID;
}

TcdSubtypeLine::TcdSubtypeLine(TcdClassDiagramEx* aDiagram, TcdBaseClass* aFrom, TcdBaseClass* aTo)
    : TcdLine(aDiagram, aFrom, aTo) {
    aDiagram->fSubtypeLines.push_back(this);
}

TcdSubtypeLine::~TcdSubtypeLine() {
    Unlist(static_cast<TcdClassDiagramEx*>(fDiagram)->fSubtypeLines, this);
}

// ---- the title block

TcdDiagramTitle::TcdDiagramTitle(TcdDiagram* aDiagram)
    : TcdDragObject(aDiagram, ooUpperLeft), Date(QDate::currentDate().toString(Qt::ISODate).toStdString()) {}

void TcdDiagramTitle::DeriveGeometry() {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    c.SetFont_Name("Calibri");
    c.SetFont_Height(-15);
    const std::string& version = Version.empty() ? Project : Version;
    const int32_t w = std::max(c.TextWidth(Name), c.TextWidth(version) + c.TextWidth(Date) + 12) + 12;
    SetIntBounds(fIntLeft, fIntTop, w, 2 * c.TextHeight("lMpqg!1") + 16);
}

void TcdDiagramTitle::PaintOnCanvas(QPainter* aCanvas) {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetFont_Name("Calibri");
    c.SetFont_Height(-15);
    c.SetPen_Color(clBlack);
    c.SetPen_Width(2);
    c.SetBrush_Style(bsClear);
    c.Rectangle(1, 1, fIntWidth - 1, fIntHeight - 1);
    c.MoveTo(1, fIntHeight / 2);
    c.LineTo(fIntWidth - 1, fIntHeight / 2);
    c.TextOut(6, 4, Name);
    const std::string& version = Version.empty() ? Project : Version;
    c.TextOut(6, fIntHeight / 2 + 4, version);
    c.TextOut(c.TextWidth(version) + 18, fIntHeight / 2 + 4, Date);
}

// ---- the diagram

TcdClassDiagramEx::TcdClassDiagramEx(TcdScrollBox* aScrollBox, const std::string& aDiagramName,
                                     const std::string& aDiagramType, const std::string& aStylename,
                                     int32_t aLaagID, bool aViewOnly)
    : TcdDiagram(aScrollBox, aStylename), fDiagramType(aDiagramType), fDiagramName(aDiagramName),
      fLaagID(aLaagID), fViewOnly(aViewOnly) {
    InitStaticDiagramObjects();
}

TcdClassDiagramEx::~TcdClassDiagramEx() {
    Clear(); // the classes leave their list while it still exists
}

void TcdClassDiagramEx::SetDiagramName(const std::string& aValue) {
    fDiagramName = aValue;
    if (fDiagramTitle) fDiagramTitle->Name = aValue;
}

void TcdClassDiagramEx::SetModules(const std::vector<drv::TDRVModule>& aModules) {
    std::vector<std::pair<TcdBaseClass*, int32_t>> placed;
    for (TcdBaseClass* c : fClasses)
        placed.emplace_back(c, c->Module() ? c->Module()->ID : 0);
    fModules.clear();
    for (const drv::TDRVModule& m : aModules)
        fModules.push_back(
            std::make_unique<TcdModule>(TcdModule{m.ID, m.Name, static_cast<TColor>(m.Color)}));
    std::stable_sort(fModules.begin(), fModules.end(),
                     [](const auto& a, const auto& b) { return a->ID < b->ID; });
    for (auto& [c, id] : placed)
        c->SetModule(FindModule(id));
}

const TcdModule* TcdClassDiagramEx::FindModule(int32_t aID) const {
    for (const auto& m : fModules)
        if (m->ID == aID) return m.get();
    return nullptr;
}

TcdBaseClass* TcdClassDiagramEx::FindSyncID(int32_t aSyncID) const {
    for (TcdBaseClass* c : fClasses)
        if (c->SyncID() == aSyncID) return c;
    return nullptr;
}

std::vector<TcdBaseClass*> TcdClassDiagramEx::FindSyncIDs(int32_t aSyncID) const {
    std::vector<TcdBaseClass*> found;
    for (TcdBaseClass* c : fClasses)
        if (c->SyncID() == aSyncID) found.push_back(c);
    return found;
}

TcdBaseClass* TcdClassDiagramEx::FindInstanceID(uint32_t aInstanceID) const {
    for (TcdBaseClass* c : fClasses)
        if (c->InstanceID() == aInstanceID) return c;
    return nullptr;
}

void TcdClassDiagramEx::Clear() {
    fDiagramTitle = nullptr;
    TcdDiagram::Clear();
    fInterClassRules.clear();
}

void TcdClassDiagramEx::InitStaticDiagramObjects() {
    TcdDiagram::InitStaticDiagramObjects();
    if (fDiagramTitle) return;
    fDiagramTitle = new TcdDiagramTitle(this);
    fDiagramTitle->Name = fDiagramName;
    Add(fDiagramTitle);
}

void TcdClassDiagramEx::RefreshFromData() {
    if (OnRefreshFromData) OnRefreshFromData(*this);
}

void TcdClassDiagramEx::SaveToStream(TStream& aStream) {
    TcdDiagram::SaveToStream(aStream);
    aStream.WriteInt32(kClassDiagramVersion);
    aStream.WriteInt32(static_cast<int32_t>(fMaxInstanceID));
    WriteStringToStream(aStream, fDiagramName);
    std::vector<TcdComplexClass*> classes;
    for (TcdBaseClass* c : fClasses)
        if (auto* complex = dynamic_cast<TcdComplexClass*>(c)) classes.push_back(complex);
    aStream.WriteInt32(static_cast<int32_t>(classes.size()));
    for (TcdComplexClass* c : classes)
        c->SaveRecord(aStream);
    const auto writeEnds = [&aStream](const TcdLine& aLine) {
        for (const TcdConObject* end : {aLine.FromObject(), aLine.ToObject()}) {
            const auto* c = static_cast<const TcdBaseClass*>(end);
            aStream.WriteInt32(static_cast<int32_t>(c->InstanceID()));
            aStream.WriteInt32(c->SyncID());
        }
    };
    aStream.WriteInt32(static_cast<int32_t>(fReferenceLines.size()));
    for (TcdReferenceLine* line : fReferenceLines) {
        writeEnds(*line);
        aStream.WriteInt32(line->AttributeSyncID());
        line->SaveToStream(aStream);
    }
    aStream.WriteInt32(static_cast<int32_t>(fSubtypeLines.size()));
    for (TcdSubtypeLine* line : fSubtypeLines) {
        writeEnds(*line);
        line->SaveToStream(aStream);
    }
    aStream.WriteInt32(static_cast<int32_t>(fInterClassRules.size()));
    for (const TcdRule& r : fInterClassRules)
        WriteRule(aStream, r);
    aStream.WriteInt32(fDiagramTitle ? fDiagramTitle->IntLeft() : 0);
    aStream.WriteInt32(fDiagramTitle ? fDiagramTitle->IntTop() : 0);
}

void TcdClassDiagramEx::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    BeginChange();
    try {
        TcdDiagram::LoadFromStream(aStream, aForcedStyle);
        InitStaticDiagramObjects();
        const int32_t version = ReadInt32FromStream(aStream);
        if (version > kClassDiagramVersion)
            RaiseUserError("Unsupported diagram version. Please update Vorlane.");
        fClassDiagramVersion = version;
        fMaxInstanceID = version >= 105 ? static_cast<uint32_t>(ReadInt32FromStream(aStream)) : 0;
        if (version >= 108) SetDiagramName(ReadStringFromStream(aStream));
        const int32_t classes = ReadCountFromStream(aStream, 48, "class");
        for (int32_t i = 0; i < classes; ++i) {
            auto* c = new TcdComplexClass(this, 0);
            try {
                if (version < 105) c->SetInstanceID(GetNewInstanceID());
                c->LoadRecord(aStream, version);
            } catch (...) {
                delete c;
                throw;
            }
            const int32_t left = c->IntLeft(), top = c->IntTop();
            c->SetIntBounds(0, 0, 0, 0);
            Add(c, ieXPos(left), ieYPos(top), false);
        }
        // a line's ends: by instance ID from version 105 on, before that the first class with the SyncID
        const auto readEnd = [&]() -> TcdBaseClass* {
            const int32_t instance = version >= 105 ? ReadInt32FromStream(aStream) : 0;
            const int32_t syncID = ReadInt32FromStream(aStream);
            TcdBaseClass* c =
                version >= 105 ? FindInstanceID(static_cast<uint32_t>(instance)) : FindSyncID(syncID);
            if (!c) RaiseUserError("The diagram stream names a class that it does not hold");
            return c;
        };
        const auto readLines = [&](const char* aWhat, int64_t aEntryBytes, auto aCreate) {
            const int32_t n = ReadCountFromStream(aStream, aEntryBytes, aWhat);
            for (int32_t i = 0; i < n; ++i) {
                TcdBaseClass* from = readEnd();
                TcdBaseClass* to = readEnd();
                TcdLine* line = aCreate(from, to);
                try {
                    line->LoadFromStream(aStream);
                } catch (...) {
                    delete line;
                    throw;
                }
                from->AddLine(line);
                to->AddLine(line);
                line->CorrectZOrder();
            }
        };
        readLines("reference line", 12, [&](TcdBaseClass* aFrom, TcdBaseClass* aTo) -> TcdLine* {
            auto data = std::make_unique<TcdReferenceLineData>();
            data->LoadFromStream(aStream);
            return new TcdReferenceLine(this, aFrom, aTo, std::move(data));
        });
        readLines("subtype line", 8, [&](TcdBaseClass* aFrom, TcdBaseClass* aTo) -> TcdLine* {
            return new TcdSubtypeLine(this, aFrom, aTo);
        });
        const int32_t rules = ReadCountFromStream(aStream, 13, "rule");
        fInterClassRules.clear();
        for (int32_t i = 0; i < rules; ++i) {
            const uint8_t type = ReadByteFromStream(aStream);
            if (!IsStoredRuleType(type))
                RaiseInternalError("TcdClassDiagramEx.LoadFromStream", "Unknown rule type");
            fInterClassRules.push_back(ReadRule(aStream, static_cast<TcdRuleType>(type), nullptr));
        }
        int32_t left = 0, top = 0;
        if (version >= 102) {
            left = ReadCoordinateFromStream(aStream);
            top = ReadCoordinateFromStream(aStream);
        }
        fDiagramTitle->SetIntBounds(left, top, 0, 0);
        fDiagramTitle->ResetBounds();
        if (version == 106) {
            const int32_t texts = ReadCountFromStream(aStream, 4, "free text");
            for (int32_t i = 0; i < texts; ++i) {
                auto* text = new TcdText(this);
                try {
                    text->LoadFromStream(aStream);
                } catch (...) {
                    delete text;
                    throw;
                }
            }
        }
        RefreshFromData();
        fDiagramTitle->BringToFront();
        Selection().Clear();
    } catch (...) {
        EndChange();
        throw;
    }
    EndChange();
}

} // namespace vor::cdclassex
