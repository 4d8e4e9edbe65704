// The second-generation class diagram: the object types of one layer of the
// outside model repository as boxes with their groups, attributes and rules,
// reference lines from referencing to referenced object types, subtype lines
// from subtypes to supertypes, and a title block. The diagram holds no model
// of its own: what a box shows is re-read from the repository by the host's
// refresh; the stream keeps which object types are placed where (one object
// type may be placed more than once, told apart by instance IDs), the lines'
// routes and a snapshot of the texts.
//
// The classes here share names with the first-generation class diagram's;
// this namespace keeps them apart.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagram/diagram.hpp"
#include "diagram/line.hpp"
#include "diagram/object.hpp"
#include "drv/drv_model_reader.hpp"
#include "drv/drv_repository.hpp"

namespace vor::cdclassex {

class TcdClassDiagramEx;

//! A schema of the repository shown as a module with a colour.
struct TcdModule {
    int32_t ID = 0;
    std::string Name;
    TColor Color = 0xFFFFFF;
};

struct TcdGroup {
    int32_t SyncID = 0;
    std::string Name, SDCX, Concept, HistoryPattern, VerantwoordingCategorie;
};

struct TcdAttribute {
    int32_t SyncID = 0;
    std::string Name, SDCX, Concept, PatternCode;
    std::string ORWIndicator; //!< "O", "R" or "W"
    int32_t RefersTo = -1;    //!< `SyncID` of the type element, −1 when none
    std::string TypeName;
    std::string Type; //!< "C" object type, "S" attribute type, empty when none
    std::string Derivable;
    int32_t GroupSyncID = -1; //!< the group it is shown in (not streamed: the refresh sets it)
};

//! A rule; every rule the diagram makes is an index rule.
struct TcdRule {
    int32_t SyncID = -1;
    std::string Name;
    TcdRuleType Type = ctIdentification;
    int32_t RelativeID = 0;
    std::vector<int32_t> AttributeIDs; //!< in rule order
};

class TcdBaseClass : public TcdDragObject {
public:
    TcdBaseClass(TcdClassDiagramEx* aDiagram, uint32_t aInstanceID);
    ~TcdBaseClass() override;

    uint32_t InstanceID() const noexcept { return fInstanceID; }
    void SetInstanceID(uint32_t aValue) noexcept { fInstanceID = aValue; }
    int32_t SyncID() const noexcept { return fSyncID; }
    //! A class with a `SyncID` (not −1) is in the diagram's class list.
    void SetSyncID(int32_t aValue);
    const std::string& Name() const noexcept { return fName; }
    void SetName(const std::string& aValue) { fName = aValue; }
    const TcdModule* Module() const noexcept { return fModule; }
    void SetModule(const TcdModule* aModule) noexcept { fModule = aModule; }
    TcdClassDiagramEx& Diagram() const;

protected:
    uint32_t fInstanceID;
    int32_t fSyncID = -1;
    std::string fName;
    const TcdModule* fModule = nullptr;
};

class TcdComplexClass : public TcdBaseClass {
public:
    TcdComplexClass(TcdClassDiagramEx* aDiagram, uint32_t aInstanceID);

    std::string Derivable, SDCX, Concept, ContentType;
    std::vector<TcdGroup> Groups;
    std::vector<TcdAttribute> Attributes; //!< grouped or not
    std::vector<TcdRule> IntraRules;
    bool Collapsed() const noexcept { return fCollapsed; }
    void SetCollapsed(bool aValue) noexcept { fCollapsed = aValue; }
    //! The first attribute with that `SyncID`, nullptr when none.
    const TcdAttribute* AttributeBySyncID(int32_t aSyncID) const;

    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void LoadRecord(TStream& aStream, int32_t aVersion);
    void SaveRecord(TStream& aStream) const;

private:
    bool fCollapsed = false;
};

//! The data of a reference line: the referencing attribute.
class TcdReferenceLineData : public TcdLineConData {
public:
    explicit TcdReferenceLineData(int32_t aAttributeSyncID = 0) : AttributeSyncID(aAttributeSyncID) {}
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    int32_t AttributeSyncID;
};

//! From the referencing class to the referenced one; listed by the diagram while it lives.
class TcdReferenceLine : public TcdLine {
public:
    TcdReferenceLine(TcdClassDiagramEx* aDiagram, TcdBaseClass* aFrom, TcdBaseClass* aTo,
                     std::unique_ptr<TcdReferenceLineData> aData);
    ~TcdReferenceLine() override;
    int32_t AttributeSyncID() const;
};

//! From the subtype to the supertype; listed by the diagram while it lives.
class TcdSubtypeLine : public TcdLine {
public:
    TcdSubtypeLine(TcdClassDiagramEx* aDiagram, TcdBaseClass* aFrom, TcdBaseClass* aTo);
    ~TcdSubtypeLine() override;
};

//! The title block: the diagram's name, the version text and the date.
class TcdDiagramTitle : public TcdDragObject {
public:
    explicit TcdDiagramTitle(TcdDiagram* aDiagram);
    std::string Name;
    std::string Version;
    std::string Date;
    std::string Project = "Dravon Catalogue";
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
};

class TcdClassDiagramEx : public TcdDiagram {
public:
    //! The stream version this diagram writes.
    static constexpr int32_t kClassDiagramVersion = 108;

    TcdClassDiagramEx(TcdScrollBox* aScrollBox, const std::string& aDiagramName,
                      const std::string& aDiagramType, const std::string& aStylename, int32_t aLaagID,
                      bool aViewOnly);
    ~TcdClassDiagramEx() override;

    int32_t ClassDiagramVersion() const noexcept { return fClassDiagramVersion; }
    int32_t Model() const noexcept { return fModel; }
    void SetModel(int32_t aValue) noexcept { fModel = aValue; }
    const std::string& DiagramType() const noexcept { return fDiagramType; }
    const std::string& DiagramName() const noexcept { return fDiagramName; }
    //! Also the title's name.
    void SetDiagramName(const std::string& aValue);
    //! The inter-class rules are read again by each refresh; the repository has none.
    void ClearInterClassRules() noexcept { fInterClassRules.clear(); }
    int32_t LaagID() const noexcept { return fLaagID; }
    bool ViewOnly() const noexcept { return fViewOnly; }
    uint32_t MaxInstanceID() const noexcept { return fMaxInstanceID; }
    uint32_t GetNewInstanceID() { return ++fMaxInstanceID; }

    //! The repository's schemas as modules, in `ID` order (replacing those before).
    void SetModules(const std::vector<drv::TDRVModule>& aModules);
    const TcdModule* FindModule(int32_t aID) const;

    const std::vector<TcdBaseClass*>& Classes() const noexcept { return fClasses; }
    TcdBaseClass* FindSyncID(int32_t aSyncID) const;
    //! Every class with that `SyncID`, in list order.
    std::vector<TcdBaseClass*> FindSyncIDs(int32_t aSyncID) const;
    TcdBaseClass* FindInstanceID(uint32_t aInstanceID) const;
    const std::vector<TcdReferenceLine*>& ReferenceLines() const noexcept { return fReferenceLines; }
    const std::vector<TcdSubtypeLine*>& SubtypeLines() const noexcept { return fSubtypeLines; }
    const std::vector<TcdRule>& InterClassRules() const noexcept { return fInterClassRules; }
    TcdDiagramTitle* DiagramTitle() const noexcept { return fDiagramTitle; }

    //! Re-reads the boxes from the repository; set by the host that has one.
    std::function<void(TcdClassDiagramEx&)> OnRefreshFromData;

    void Clear() override;
    void InitStaticDiagramObjects() override;
    void RefreshFromData() override;
    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle = nullptr) override;

private:
    friend class TcdBaseClass;
    friend class TcdReferenceLine;
    friend class TcdSubtypeLine;

    int32_t fClassDiagramVersion = kClassDiagramVersion;
    int32_t fModel = 0;
    std::string fDiagramType;
    std::string fDiagramName;
    uint32_t fMaxInstanceID = 0;
    int32_t fLaagID = 0;
    bool fViewOnly = false;
    std::vector<TcdBaseClass*> fClasses;
    std::vector<TcdReferenceLine*> fReferenceLines;
    std::vector<TcdSubtypeLine*> fSubtypeLines;
    std::vector<TcdRule> fInterClassRules;
    std::vector<std::unique_ptr<TcdModule>> fModules;
    TcdDiagramTitle* fDiagramTitle = nullptr;
};

//! Re-reads every placed class from the outside repository on the caller's
//! transaction: a class whose object type left the layer is removed (with
//! its lines); the others take their texts, module, groups, attributes and
//! rules from the repository. The diagram then holds no inter-class rules.
void RefreshFromRepository(TcdClassDiagramEx& aDiagram, TcVorTransaction& aCT, bool aHistoriePatroon);
//! Keeps exactly one reference line per referencing attribute, to the nearest
//! placed copy of the referenced object type, and one subtype line to the
//! nearest copy of each supertype (aSupertypes: their `SyncID`s); frees the
//! class's other outgoing lines. Copies on another plane never connect.
void LinkClass(TcdComplexClass& aClass, const std::vector<int32_t>& aSupertypes);
//! Links a class just placed: the class itself, and again every placed class
//! that refers to its object type or is a subtype of it, so that their lines
//! end at their nearest copies now.
void LinkPlacedClass(TcdComplexClass& aClass, TcVorTransaction& aCT);
//! Among aCandidates on aClass's plane, the one whose top-left corner is
//! nearest to aClass's (the first of equals); nullptr when none.
TcdBaseClass* NearestClass(TcdBaseClass& aClass, const std::vector<TcdBaseClass*>& aCandidates);
//! One class's texts from its object type's record.
void LoadFromData(TcdComplexClass& aClass, const drv::TDRVObjectType& aType);

} // namespace vor::cdclassex
