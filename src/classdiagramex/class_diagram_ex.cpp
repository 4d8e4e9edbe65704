/*
 * Holds the objects of a class diagram and reads and writes them as a versioned stream. A class
 * owns its title, groups, attributes and rules; these point at each other, and each destructor
 * takes its object out of the lists that others keep. Classes and lines enter lists of the diagram
 * on their own, a class when it gets a SyncID and a line when it is constructed, so the diagram
 * must outlive them. Loading follows the order of saving: base part, classes, reference lines,
 * subtype lines, rules between classes, title position. Classes come before lines because a line's
 * ends are looked up among the classes already loaded.
 */
#include "classdiagramex/class_diagram_ex.hpp"

#include <QDate>
#include <QLocale>
#include <algorithm>

#include "classdiagramex/class_style_ex.hpp"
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
    // Callers test the raw byte with this before they cast it to TcdRuleType, so a value outside
    // the known kinds does not get into a rule.
    return aType <= ctIndex || aType == ctAnsiUnicity || aType == ctIndexUpper;
}

//! The rule record after its type byte. For a rule of a class every
//! attribute must be one the class holds.
TcdRuleData ReadRule(TStream& aStream, TcdRuleType aType) {
    // The caller has already read and checked the type byte, so reading starts at the SyncID. The
    // attribute IDs keep their stream order and are not looked up here; AddRule does that for
    // rules of a class.
    TcdRuleData rule;
    rule.Type = aType;
    rule.SyncID = ReadInt32FromStream(aStream);
    rule.Name = ReadStringFromStream(aStream);
    const int32_t n = ReadCountFromStream(aStream, 4, "rule attribute");
    for (int32_t i = 0; i < n; ++i)
        rule.AttributeIDs.push_back(ReadInt32FromStream(aStream));
    return rule;
}

// Writes the type byte and then the fields in the order ReadRule takes them; the two must change
// together.
void WriteRule(TStream& aStream, const TcdRuleData& aRule) {
    aStream.WriteByte(static_cast<uint8_t>(aRule.Type));
    aStream.WriteInt32(aRule.SyncID);
    WriteStringToStream(aStream, aRule.Name);
    aStream.WriteInt32(static_cast<int32_t>(aRule.AttributeIDs.size()));
    for (int32_t id : aRule.AttributeIDs)
        aStream.WriteInt32(id);
}

// Removes every occurrence, keeps the order of the rest and does nothing when the item is absent.
// The item itself is not deleted.
template <class T> void Unlist(std::vector<T*>& aList, T* aItem) {
    aList.erase(std::remove(aList.begin(), aList.end(), aItem), aList.end());
}

} // namespace

// ---- classes

TcdBaseClass::TcdBaseClass(TcdClassDiagramEx* aDiagram, uint32_t aInstanceID)
    : TcdDragObject(aDiagram, ooUpperLeft), fInstanceID(aInstanceID) {}

// Takes the class off the diagram's list. After ~TcdComplexClass the SyncID is already -1 and the
// call returns at once.
TcdBaseClass::~TcdBaseClass() {
    SetSyncID(-1);
}

// The cast holds because the constructor accepts nothing but a TcdClassDiagramEx.
TcdClassDiagramEx& TcdBaseClass::Diagram() const {
    return static_cast<TcdClassDiagramEx&>(*fDiagram);
}

// A class is in the diagram's list exactly while its SyncID is not -1. A change from 5 to 7 takes
// it out and appends it again, so it moves to the end of the order that FindSyncID searches;
// setting the same value leaves its place alone.
void TcdBaseClass::SetSyncID(int32_t aValue) {
    if (aValue == fSyncID) return;
    auto& classes = Diagram().fClasses;
    if (fSyncID != -1) Unlist(classes, this);
    fSyncID = aValue;
    if (fSyncID != -1) classes.push_back(this);
}

TcdComplexClass::TcdComplexClass(TcdClassDiagramEx* aDiagram, uint32_t aInstanceID)
    : TcdBaseClass(aDiagram, aInstanceID), fdTitle(new TcdComplexClassTitle(aDiagram, this)) {}

// The whole teardown is one change of the diagram. The class leaves the class list before its
// children go, so a lookup can no longer find it half destroyed. Rules, attributes and groups go
// in the reverse of the order in which they are built.
TcdComplexClass::~TcdComplexClass() {
    fDiagram->BeginChange();
    fDestroying = true;
    Diagram().ForgetLink(this);
    SetSyncID(-1);
    delete fdTitle;
    ClearRules();
    ClearAttributes();
    ClearGroups();
    fDiagram->EndChange();
}

// Before the class is placed the group is only listed, and InitChildren puts it on the diagram
// later; after that it has to be added here. AddAttribute and AddRule work the same way.
TcdGroup* TcdComplexClass::AddGroup(TcdGroupData aData) {
    auto* g = new TcdGroup(fDiagram, this, std::move(aData));
    fGroups.push_back(g);
    if (fPlaced) fDiagram->Add(g);
    return g;
}

// The group must have been added before its attributes. A GroupSyncID of -1 means no group, and
// one that matches no group leaves the Group pointer as it was.
TcdAttribute* TcdComplexClass::AddAttribute(TcdAttributeData aData) {
    auto* a = new TcdAttribute(fDiagram, this, std::move(aData));
    if (a->GroupSyncID != -1)
        if (TcdGroup* g = GroupBySyncID(a->GroupSyncID)) {
            a->Group = g;
            g->GroupAttributes.push_back(a);
        }
    fAttributes.push_back(a);
    if (fPlaced) fDiagram->Add(a);
    return a;
}

// All IDs are checked before the rule is created, so a refused definition leaves no object and no
// half-made links behind. The attributes must therefore exist first. A rule whose SyncID equals
// that of listed ones goes after them, as upper_bound finds the end of the equal run.
TcdRule* TcdComplexClass::AddRule(TcdRuleData aData, const char* aLocation) {
    for (int32_t id : aData.AttributeIDs)
        if (!AttributeBySyncID(id)) RaiseInternalError(aLocation, "Illegal rule definition");
    auto* r = new TcdIndex(fDiagram, this, std::move(aData));
    // Links both ways, so that whichever of the two is deleted first can take itself out of the
    // other's list.
    for (int32_t id : r->AttributeIDs) {
        TcdAttribute* a = AttributeBySyncID(id);
        a->IntraRules.push_back(r);
        r->RuleAttributes.push_back(a);
    }
    // sorted by SyncID
    fIntraRules.insert(
        std::upper_bound(fIntraRules.begin(), fIntraRules.end(), r,
                         [](const TcdRule* x, const TcdRule* y) { return x->SyncID < y->SyncID; }),
        r);
    if (fPlaced) fDiagram->Add(r);
    return r;
}

// The list is moved to a local and the member emptied before the first delete, so nothing reached
// from a destructor sees pointers to groups already deleted. The attributes stay and lose their
// Group pointer.
void TcdComplexClass::ClearGroups() {
    const std::vector<TcdGroup*> groups = std::move(fGroups);
    fGroups.clear();
    for (TcdGroup* g : groups)
        delete g;
}

// Rules that are still there lose the attributes from RuleAttributes but keep their AttributeIDs.
void TcdComplexClass::ClearAttributes() {
    const std::vector<TcdAttribute*> attributes = std::move(fAttributes);
    fAttributes.clear();
    for (TcdAttribute* a : attributes)
        delete a;
}

void TcdComplexClass::ClearRules() {
    const std::vector<TcdRule*> rules = std::move(fIntraRules);
    fIntraRules.clear();
    for (TcdRule* r : rules)
        delete r;
}

// The rules are copied in list order, numbered by DeriveRelativeIDs, and the results are taken
// back by position, so that function must not reorder its input. Both counters start at zero for
// each class.
void TcdComplexClass::DeriveRules() {
    std::vector<drv::TDRVRule> numbered;
    for (const TcdRule* r : fIntraRules)
        numbered.push_back({r->SyncID, r->Name, r->Type, 0, {}});
    int32_t identities = 0, unicities = 0;
    drv::DeriveRelativeIDs(numbered, identities, unicities);
    for (size_t i = 0; i < fIntraRules.size(); ++i)
        fIntraRules[i]->RelativeID = numbered[i].RelativeID;
}

TcdAttribute* TcdComplexClass::AttributeBySyncID(int32_t aSyncID) const {
    for (TcdAttribute* a : fAttributes)
        if (a->SyncID == aSyncID) return a;
    return nullptr;
}

TcdGroup* TcdComplexClass::GroupBySyncID(int32_t aSyncID) const {
    for (TcdGroup* g : fGroups)
        if (g->SyncID == aSyncID) return g;
    return nullptr;
}

// fPlaced is set last: from then on the Add methods put new children on the diagram themselves.
void TcdComplexClass::InitChildren() {
    fDiagram->Add(fdTitle);
    for (TcdGroup* g : fGroups)
        fDiagram->Add(g);
    for (TcdAttribute* a : fAttributes)
        fDiagram->Add(a);
    for (TcdRule* r : fIntraRules)
        fDiagram->Add(r);
    fPlaced = true;
}

void TcdComplexClass::ResetBounds_Children() {
    for (TcdGroup* g : fGroups)
        g->ResetBounds();
    for (TcdAttribute* a : fAttributes)
        a->ResetBounds();
    // Starts again from the top of the class before the rules are laid out, so no value from an
    // earlier layout remains.
    fLowestRuleTop = fIntTop;
    for (TcdRule* r : fIntraRules)
        r->ResetBounds();
    fdTitle->ResetBounds();
}

// Each call puts its object above those before it, so the order counts: the lines first, then the
// class over them, then its children over the class. Bringing the class forward last would cover
// its own title and attributes.
void TcdComplexClass::CorrectZOrder() {
    for (TcdLine* line : fLines)
        line->CorrectZOrder();
    BringToFront();
    fdTitle->BringToFront();
    for (TcdGroup* g : fGroups)
        g->BringToFront();
    for (TcdAttribute* a : fAttributes)
        a->BringToFront();
    for (TcdRule* r : fIntraRules)
        r->BringToFront();
}

void TcdComplexClass::DeleteConnectionPoints() {
    TcdBaseClass::DeleteConnectionPoints();
    fConnectionPoints_Top.clear();
    fConnectionPoints_Bottom.clear();
    fConnectionPoints_TitleFrameSide.clear();
}

// ---- the children

TcdComplexClassTitle::TcdComplexClassTitle(TcdDiagram* aDiagram, TcdComplexClass* aClass)
    : TcdObject(aDiagram, ooUpperLeft), fComplexClass(aClass) {
    SetTransparent(true);
    fClickable = false;
}

// No point ever hits the title, so it does not take a click meant for the class it lies on.
bool TcdComplexClassTitle::ContainsPoint(int32_t, int32_t) {
    return false;
}

TcdGroup::TcdGroup(TcdDiagram* aDiagram, TcdComplexClass* aClass, TcdGroupData aData)
    : TcdConObject(aDiagram, ooUpperLeft), TcdGroupData(std::move(aData)), fComplexClass(aClass) {}

// The attributes may outlive the group; without this ~TcdAttribute would follow a pointer to a
// deleted group.
TcdGroup::~TcdGroup() {
    for (TcdAttribute* a : GroupAttributes)
        a->Group = nullptr;
}

TcdAttribute::TcdAttribute(TcdDiagram* aDiagram, TcdComplexClass* aClass, TcdAttributeData aData)
    : TcdConObject(aDiagram, ooUpperLeft), TcdAttributeData(std::move(aData)), fComplexClass(aClass) {
    SetSelectionGroup(1);
}

// The counterpart of the links made in AddAttribute and AddRule; a group or rule that stays must
// not keep a pointer to this attribute.
TcdAttribute::~TcdAttribute() {
    if (Group) Unlist(Group->GroupAttributes, this);
    for (TcdRule* r : IntraRules)
        Unlist(r->RuleAttributes, this);
}

// The match is exact, so an empty, lower-case or longer indicator falls through to -1.
int32_t TcdAttribute::GetORWIndicatorAsCardinality() const {
    if (ORWIndicator == "O") return 0;
    if (ORWIndicator == "W") return -3;
    if (ORWIndicator == "R") return 1;
    return -1;
}

TcdRule::TcdRule(TcdDiagram* aDiagram, TcdComplexClass* aClass, TcdRuleData aData)
    : TcdObject(aDiagram, ooUpperLeft), TcdRuleData(std::move(aData)), fClass(aClass) {
    fClickable = false;
    SetTransparent(true);
}

TcdRule::~TcdRule() {
    for (TcdAttribute* a : RuleAttributes)
        Unlist(a->IntraRules, this);
}

bool TcdRule::ContainsPoint(int32_t, int32_t) {
    return false;
}

void TcdRule::PaintOnCanvas(QPainter*) {}

// Reads one class record of any supported version: the collapsed flag exists from 103, a group's
// VerantwoordingCategorie from 104 and the instance ID from 105. For older streams the caller has
// set the instance ID before the call.
void TcdComplexClass::LoadRecord(TStream& aStream, int32_t aVersion) {
    if (aVersion >= 105) fInstanceID = static_cast<uint32_t>(ReadInt32FromStream(aStream));
    SetSyncID(ReadInt32FromStream(aStream));
    fName = ReadStringFromStream(aStream);
    // The modules must be set before loading: an ID that is not found gives a null module, and the
    // ID itself is not kept.
    fModule = Diagram().FindModule(ReadInt32FromStream(aStream));
    Derivable = ReadStringFromStream(aStream);
    SDCX = ReadStringFromStream(aStream);
    Concept = ReadStringFromStream(aStream);
    ContentType = ReadStringFromStream(aStream);
    if (aVersion >= 103) fCollapsed = ReadByteFromStream(aStream) != 0;
    // A record replaces the children the class has, it does not add to them.
    ClearRules();
    ClearAttributes();
    ClearGroups();
    // The size passed is the least a group can take in the oldest layout: 4 bytes of SyncID and 4
    // for each of four strings, 20 in all.
    const int32_t groups = ReadCountFromStream(aStream, 4 + 4 * 4, "group");
    for (int32_t i = 0; i < groups; ++i) {
        TcdGroupData g;
        g.SyncID = ReadInt32FromStream(aStream);
        g.Name = ReadStringFromStream(aStream);
        g.SDCX = ReadStringFromStream(aStream);
        g.Concept = ReadStringFromStream(aStream);
        g.HistoryPattern = ReadStringFromStream(aStream);
        if (aVersion >= 104) g.VerantwoordingCategorie = ReadStringFromStream(aStream);
        AddGroup(std::move(g));
    }
    // At least 40 bytes: two integers, SyncID and RefersTo, and eight strings at 4 bytes each.
    const int32_t attributes = ReadCountFromStream(aStream, 8 + 4 * 8, "attribute");
    for (int32_t i = 0; i < attributes; ++i) {
        TcdAttributeData a;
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
        AddAttribute(std::move(a));
    }
    // At least 13 bytes: the type byte, the SyncID, an empty name and an attribute count of zero,
    // 1 + 4 + 4 + 4. Rules come after the attributes because AddRule refuses one that names an
    // attribute the class lacks.
    const int32_t rules = ReadCountFromStream(aStream, 13, "rule");
    for (int32_t i = 0; i < rules; ++i) {
        const uint8_t type = ReadByteFromStream(aStream);
        if (!IsStoredRuleType(type))
            RaiseInternalError("TcdClassDiagramEx.Rule_CreateAndLoadFromStream", "Unsupported rule type");
        AddRule(ReadRule(aStream, static_cast<TcdRuleType>(type)), "TcdConstaint.LoadFromStream");
    }
    fIntLeft = ReadCoordinateFromStream(aStream);
    fIntTop = ReadCoordinateFromStream(aStream);
}

// Writes the newest layout only, without version checks; a field added here needs a new version
// number and a matching check in LoadRecord.
void TcdComplexClass::SaveRecord(TStream& aStream) const {
    aStream.WriteInt32(static_cast<int32_t>(fInstanceID));
    aStream.WriteInt32(fSyncID);
    WriteStringToStream(aStream, fName);
    // 0 stands for a class without a module.
    aStream.WriteInt32(fModule ? fModule->ID : 0);
    for (const std::string* s : {&Derivable, &SDCX, &Concept, &ContentType})
        WriteStringToStream(aStream, *s);
    aStream.WriteByte(fCollapsed ? 1 : 0);
    aStream.WriteInt32(static_cast<int32_t>(fGroups.size()));
    for (const TcdGroup* g : fGroups) {
        aStream.WriteInt32(g->SyncID);
        for (const std::string* s :
             {&g->Name, &g->SDCX, &g->Concept, &g->HistoryPattern, &g->VerantwoordingCategorie})
            WriteStringToStream(aStream, *s);
    }
    aStream.WriteInt32(static_cast<int32_t>(fAttributes.size()));
    for (const TcdAttribute* a : fAttributes) {
        aStream.WriteInt32(a->SyncID);
        for (const std::string* s : {&a->Name, &a->SDCX, &a->Concept, &a->PatternCode, &a->ORWIndicator})
            WriteStringToStream(aStream, *s);
        aStream.WriteInt32(a->RefersTo);
        for (const std::string* s : {&a->TypeName, &a->Type, &a->Derivable})
            WriteStringToStream(aStream, *s);
    }
    aStream.WriteInt32(static_cast<int32_t>(fIntraRules.size()));
    for (const TcdRule* r : fIntraRules)
        WriteRule(aStream, *r);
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
    : TcdLine(aDiagram, aDiagram->ClassStyle().ReferenceLineType, aDiagram->ClassStyle().ReferenceLineStyle,
              aDiagram->ClassStyle().ReferenceLineFromObjectConType,
              aDiagram->ClassStyle().ReferenceLineToObjectConType, aFrom, aTo, std::move(aData)) {
    // aData must not be null, as AttributeSyncID reads through it. The line lists itself here and
    // leaves the list in its destructor, so deleting a line needs no other bookkeeping.
    aDiagram->fReferenceLines.push_back(this);
}

TcdReferenceLine::~TcdReferenceLine() {
    Unlist(static_cast<TcdClassDiagramEx*>(fDiagram)->fReferenceLines, this);
}

int32_t TcdReferenceLine::AttributeSyncID() const {
    return static_cast<const TcdReferenceLineData*>(ConData())->AttributeSyncID;
}

TcdSubtypeLine::TcdSubtypeLine(TcdClassDiagramEx* aDiagram, TcdBaseClass* aFrom, TcdBaseClass* aTo)
    : TcdLine(aDiagram, aDiagram->ClassStyle().SubtypeLineType, aDiagram->ClassStyle().SubtypeLineStyle,
              aDiagram->ClassStyle().SubtypeLineFromObjectConType,
              aDiagram->ClassStyle().SubtypeLineToObjectConType, aFrom, aTo) {
    aDiagram->fSubtypeLines.push_back(this);
}

TcdSubtypeLine::~TcdSubtypeLine() {
    Unlist(static_cast<TcdClassDiagramEx*>(fDiagram)->fSubtypeLines, this);
}

// ---- the title block

TcdDiagramTitle::TcdDiagramTitle(TcdDiagram* aDiagram)
    : TcdDragObject(aDiagram, ooUpperLeft),
      Date(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString()) {}

// ---- the diagram

TcdClassDiagramEx::TcdClassDiagramEx(TcdScrollBox* aScrollBox, const std::string& aDiagramName,
                                     const std::string& aDiagramType, const std::string& aStylename,
                                     int32_t aLaagID, bool aViewOnly)
    : TcdDiagram(aScrollBox, (RegisterClassStylesEx(), aStylename)), fDiagramType(aDiagramType),
      fDiagramName(aDiagramName), fLaagID(aLaagID), fViewOnly(aViewOnly) {
    // The comma expression above registers the class styles before the base class receives the
    // style name. ClassStyle relies on this check when it falls back to the base style with an
    // unchecked cast.
    if (!dynamic_cast<TcdClassStyleEx*>(&BaseStyle()))
        RaiseInternalErrorFmt("TcdClassDiagramEx.Create", "'%s' is no class diagram style", {aStylename});
    // Called here because virtual calls made in the base constructor do not reach this class's
    // version.
    InitStaticDiagramObjects();
}

TcdClassDiagramEx::~TcdClassDiagramEx() {
    Clear(); // the classes leave their list while it still exists
}

TcdClassStyleEx& TcdClassDiagramEx::ClassStyle() const {
    // the base style when a stream's style is no class style
    if (auto* s = dynamic_cast<TcdClassStyleEx*>(&Style())) return *s;
    return static_cast<TcdClassStyleEx&>(BaseStyle());
}

void TcdClassDiagramEx::SetDiagramName(const std::string& aValue) {
    fDiagramName = aValue;
    if (fDiagramTitle) fDiagramTitle->Name = aValue;
}

// Replaces all module objects. The classes hold plain pointers to them, so their module IDs are
// noted first and looked up again afterwards. A class on module 7 gets the new module 7, or none
// if the new list has no 7.
void TcdClassDiagramEx::SetModules(const std::vector<drv::TDRVModule>& aModules) {
    std::vector<std::pair<TcdBaseClass*, int32_t>> placed;
    for (TcdBaseClass* c : fClasses)
        placed.emplace_back(c, c->Module() ? c->Module()->ID : 0);
    fModules.clear();
    for (const drv::TDRVModule& m : aModules)
        fModules.push_back(
            std::make_unique<TcdModule>(TcdModule{m.ID, m.Name, static_cast<TColor>(m.Color)}));
    // The sort is stable, so of two modules with the same ID the one given first is the one
    // FindModule returns.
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

// Several classes may share a SyncID; this gives the first in list order and FindSyncIDs gives
// them all. A class whose SyncID is -1 is not listed, so FindInstanceID does not find it either.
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

// The title pointer is dropped before the base class clears the diagram's objects, the title among
// them. InitStaticDiagramObjects must run again before the title is used.
void TcdClassDiagramEx::Clear() {
    fDiagramTitle = nullptr;
    TcdDiagram::Clear();
    fInterClassRules.clear();
}

void TcdClassDiagramEx::InitStaticDiagramObjects() {
    TcdDiagram::InitStaticDiagramObjects();
    // Makes repeated calls harmless: the constructor and LoadFromStream both call this, and one
    // title is enough.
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
    // Collected first because the count precedes the records and must cover just the classes that
    // have one.
    std::vector<TcdComplexClass*> classes;
    for (TcdBaseClass* c : fClasses)
        if (auto* complex = dynamic_cast<TcdComplexClass*>(c)) classes.push_back(complex);
    aStream.WriteInt32(static_cast<int32_t>(classes.size()));
    for (TcdComplexClass* c : classes)
        c->SaveRecord(aStream);
    // Both IDs are written for each end, from first and to second, as readEnd expects from version
    // 105 on. The cast holds because both kinds of line are constructed only between TcdBaseClass
    // objects.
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
        // Stands before the line's own data because the loader needs it to construct the line that
        // then reads the rest.
        aStream.WriteInt32(line->AttributeSyncID());
        line->SaveToStream(aStream);
    }
    aStream.WriteInt32(static_cast<int32_t>(fSubtypeLines.size()));
    for (TcdSubtypeLine* line : fSubtypeLines) {
        writeEnds(*line);
        line->SaveToStream(aStream);
    }
    aStream.WriteInt32(static_cast<int32_t>(fInterClassRules.size()));
    for (const TcdRuleData& r : fInterClassRules)
        WriteRule(aStream, r);
    aStream.WriteInt32(fDiagramTitle ? fDiagramTitle->IntLeft() : 0);
    aStream.WriteInt32(fDiagramTitle ? fDiagramTitle->IntTop() : 0);
}

// The change is closed on success and on failure alike. A stream that fails halfway raises again
// after EndChange, and what was loaded up to then is not rolled back here.
void TcdClassDiagramEx::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    BeginChange();
    try {
        TcdDiagram::LoadFromStream(aStream, aForcedStyle);
        // Ensures that there is a title again after the base load, since the name and position
        // read below are set on it.
        InitStaticDiagramObjects();
        const int32_t version = ReadInt32FromStream(aStream);
        if (version > kClassDiagramVersion)
            RaiseUserError("Unsupported diagram version. Please update Vorlane.");
        fClassDiagramVersion = version;
        // Older streams have no instance IDs, so counting starts at 0 and each class gets a new ID
        // below.
        fMaxInstanceID = version >= 105 ? static_cast<uint32_t>(ReadInt32FromStream(aStream)) : 0;
        if (version >= 108) SetDiagramName(ReadStringFromStream(aStream));
        // 48 bytes is the smallest class record of the oldest layout: twelve fields of 4 bytes,
        // with strings empty and the three lists without entries.
        const int32_t classes = ReadCountFromStream(aStream, 48, "class");
        for (int32_t i = 0; i < classes; ++i) {
            auto* c = new TcdComplexClass(this, 0);
            // Until Add the diagram does not hold the class, so a failed read has to delete it
            // here.
            try {
                if (version < 105) c->SetInstanceID(GetNewInstanceID());
                c->LoadRecord(aStream, version);
            } catch (...) {
                delete c;
                throw;
            }
            // LoadRecord leaves the position in the bounds; it is saved before they are zeroed and
            // then given to Add.
            const int32_t left = c->IntLeft(), top = c->IntTop();
            c->SetIntBounds(0, 0, 0, 0);
            Add(c, ieXPos(left), ieYPos(top), false);
        }
        // a line's ends: by instance ID from version 105 on, before that the first class with the SyncID
        const auto readEnd = [&]() -> TcdBaseClass* {
            const int32_t instance = version >= 105 ? ReadInt32FromStream(aStream) : 0;
            // Read in every version, even where the instance ID decides, to keep the stream in
            // step.
            const int32_t syncID = ReadInt32FromStream(aStream);
            TcdBaseClass* c =
                version >= 105 ? FindInstanceID(static_cast<uint32_t>(instance)) : FindSyncID(syncID);
            if (!c) RaiseUserError("The diagram stream names a class that it does not hold");
            return c;
        };
        // Shared by both kinds of line. aCreate reads whatever stands between the ends and the
        // line's own data. The ends are read in two statements because the evaluation order of
        // function arguments is not fixed.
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
        // 12 bytes is the smallest entry, from before version 105: two SyncIDs and the attribute's
        // ID. A subtype line has only the two ends, hence 8.
        readLines("reference line", 12, [&](TcdBaseClass* aFrom, TcdBaseClass* aTo) -> TcdLine* {
            auto data = std::make_unique<TcdReferenceLineData>();
            data->LoadFromStream(aStream);
            return new TcdReferenceLine(this, aFrom, aTo, std::move(data));
        });
        readLines("subtype line", 8, [&](TcdBaseClass* aFrom, TcdBaseClass* aTo) -> TcdLine* {
            return new TcdSubtypeLine(this, aFrom, aTo);
        });
        // These rules are kept as plain data; their attribute IDs are not checked against any
        // class.
        const int32_t rules = ReadCountFromStream(aStream, 13, "rule");
        fInterClassRules.clear();
        for (int32_t i = 0; i < rules; ++i) {
            const uint8_t type = ReadByteFromStream(aStream);
            if (!IsStoredRuleType(type))
                RaiseInternalError("TcdClassDiagramEx.LoadFromStream", "Unknown rule type");
            fInterClassRules.push_back(ReadRule(aStream, static_cast<TcdRuleType>(type)));
        }
        // Streams before version 102 hold no title position, so the title goes to 0, 0.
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
        // Runs once everything is loaded, so the handler sees the complete diagram.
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
