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

class QAction;

namespace vor::cdclassex {

class TcdClassDiagramEx;

//! A schema of the repository shown as a module with a colour.
struct TcdModule {
    int32_t ID = 0;
    std::string Name;
    TColor Color = 0xFFFFFF;
};

//! What a group shows, as the repository and the stream give it.
struct TcdGroupData {
    int32_t SyncID = 0;
    std::string Name, SDCX, Concept, HistoryPattern, VerantwoordingCategorie;
};

//! What an attribute shows, as the repository and the stream give it.
struct TcdAttributeData {
    int32_t SyncID = 0;
    std::string Name, SDCX, Concept, PatternCode;
    std::string ORWIndicator; //!< "O", "R" or "W"
    int32_t RefersTo = -1;    //!< `SyncID` of the type element, −1 when none
    std::string TypeName;
    std::string Type; //!< "C" object type, "S" attribute type, empty when none
    std::string Derivable;
    int32_t GroupSyncID = -1; //!< the group it is shown in (not streamed: the refresh sets it)
};

//! A rule as the repository and the stream give it; every rule the diagram makes is an index rule.
struct TcdRuleData {
    int32_t SyncID = -1;
    std::string Name;
    TcdRuleType Type = ctIdentification;
    int32_t RelativeID = 0;
    std::vector<int32_t> AttributeIDs; //!< in rule order
};

class TcdComplexClass;
class TcdAttribute;
class TcdClassStyleEx;

//! The title band's text and content-type badge; takes no clicks.
class TcdComplexClassTitle : public TcdObject {
public:
    TcdComplexClassTitle(TcdDiagram* aDiagram, TcdComplexClass* aClass);
    bool ContainsPoint(int32_t aX, int32_t aY) override;
    void PaintOnCanvas(QPainter* aCanvas) override;

private:
    TcdComplexClass* fComplexClass;
};

//! A group of a class: a frame with its name, badges and attribute rows.
class TcdGroup : public TcdConObject, public TcdGroupData {
public:
    TcdGroup(TcdDiagram* aDiagram, TcdComplexClass* aClass, TcdGroupData aData);
    ~TcdGroup() override;
    TcdComplexClass* ComplexClass() const noexcept { return fComplexClass; }
    std::vector<TcdAttribute*> GroupAttributes; //!< not owned
    bool GroupVisible = true;
    std::string GetDisplayName() const { return Name; }
    std::string GetHistoryPatternStr() const;
    std::string GetVerantwoordingCategorieStr() const;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;
    void MouseMove(const TcdMouse& aMouse) override;
    void MouseUp(const TcdMouse& aMouse) override;

private:
    TcdComplexClass* fComplexClass;
};

class TcdRule;

//! An attribute row of a class; selected apart from classes (selection group 1).
class TcdAttribute : public TcdConObject, public TcdAttributeData {
public:
    TcdAttribute(TcdDiagram* aDiagram, TcdComplexClass* aClass, TcdAttributeData aData);
    ~TcdAttribute() override;
    TcdComplexClass* ComplexClass() const noexcept { return fComplexClass; }
    TcdGroup* Group = nullptr;
    bool AttributeVisible = true;
    std::string RuleStr;
    std::vector<TcdRule*> IntraRules; //!< the rules that name it, not owned

    std::string GetDisplayName() const;
    //! "O" 0, "W" −3, "R" 1, anything else −1.
    int32_t GetORWIndicatorAsCardinality() const;
    bool HasSingleAttributeTotalityRule() const { return false; }
    std::string DeriveRuleStr() const;
    void SetSelected(bool aSelected) override;
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;
    void MouseMove(const TcdMouse& aMouse) override;
    void MouseUp(const TcdMouse& aMouse) override;

private:
    TcdComplexClass* fComplexClass;
};

//! A rule of a class or of the diagram; paints nothing.
class TcdRule : public TcdObject, public TcdRuleData {
public:
    TcdRule(TcdDiagram* aDiagram, TcdComplexClass* aClass, TcdRuleData aData);
    ~TcdRule() override;
    TcdComplexClass* Class_() const noexcept { return fClass; }
    std::vector<TcdAttribute*> RuleAttributes; //!< not owned
    bool ContainsPoint(int32_t aX, int32_t aY) override;
    void PaintOnCanvas(QPainter* aCanvas) override;

private:
    TcdComplexClass* fClass;
};

class TcdIndex : public TcdRule {
public:
    using TcdRule::TcdRule;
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
    using TcdObject::LoadFromData;
    //! Re-reads the class from the repository; needs the diagram's transaction.
    virtual void LoadFromData(int32_t aSyncID) = 0;
    //! Reconciles its lines with the repository; needs the diagram's transaction.
    virtual void Link() = 0;

protected:
    uint32_t fInstanceID;
    int32_t fSyncID = -1;
    std::string fName;
    const TcdModule* fModule = nullptr;
};

class TcdComplexClass : public TcdBaseClass {
public:
    TcdComplexClass(TcdClassDiagramEx* aDiagram, uint32_t aInstanceID);
    ~TcdComplexClass() override;

    std::string Derivable, SDCX, Concept, ContentType;
    //! Owned, in the repository's order; the attributes grouped or not.
    const std::vector<TcdGroup*>& Groups() const noexcept { return fGroups; }
    const std::vector<TcdAttribute*>& Attributes() const noexcept { return fAttributes; }
    const std::vector<TcdRule*>& IntraRules() const noexcept { return fIntraRules; }
    TcdGroup* AddGroup(TcdGroupData aData);
    //! Joins the group of its GroupSyncID when the class has it.
    TcdAttribute* AddAttribute(TcdAttributeData aData);
    //! Links the rule with the attributes it names; a name the class does not hold raises aLocation.
    TcdRule* AddRule(TcdRuleData aData, const char* aLocation);
    void ClearGroups();
    void ClearAttributes();
    void ClearRules();
    //! Numbers the rules within their kinds by ascending `SyncID`.
    void DeriveRules();
    bool Collapsed() const noexcept { return fCollapsed; }
    //! Outside a change block the class is re-read, relinked and measured at once.
    void SetCollapsed(bool aValue);
    //! Only the stream sets the flag without re-reading.
    void SetCollapsedFlag(bool aValue) noexcept { fCollapsed = aValue; }
    //! The first attribute with that `SyncID`, nullptr when none.
    TcdAttribute* AttributeBySyncID(int32_t aSyncID) const;
    TcdGroup* GroupBySyncID(int32_t aSyncID) const;
    std::string GetDisplayName() const;
    std::string GetContentTypeStr() const;
    bool IsConceptClass() const { return Concept == "J"; }
    //! The class's module colour, or the style's default fill.
    TColor ModuleFillColor() const;
    TcdComplexClassTitle* dTitle() const noexcept { return fdTitle; }
    int32_t TitleFrameHeight() const noexcept { return fTitleFrameHeight; }
    int32_t RowFrameHeight() const noexcept { return fRowFrameHeight; }
    int32_t XPos_SDCX() const noexcept { return fXPos_SDCX; }
    int32_t XPos_TypeName() const noexcept { return fXPos_TypeName; }
    int32_t XPos_RuleStr() const noexcept { return fXPos_RuleStr; }
    const TcdPointList& ConnectionPoints_Top() const noexcept { return fConnectionPoints_Top; }
    const TcdPointList& ConnectionPoints_Bottom() const noexcept { return fConnectionPoints_Bottom; }
    const TcdPointList& ConnectionPoints_TitleFrameSide() const noexcept {
        return fConnectionPoints_TitleFrameSide;
    }

    void LoadFromData(int32_t aSyncID) override;
    void Link() override;
    void NotifyChanged() override;
    void InitChildren() override;
    void ResetBounds_Children() override;
    void CorrectZOrder() override;
    void DeleteConnectionPoints() override;
    void DeriveGeometry() override;
    QPoint GetConnectionPoint(TcdLine* aLine, QPoint aPoint) override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;
    void LoadRecord(TStream& aStream, int32_t aVersion);
    void SaveRecord(TStream& aStream) const;

private:
    bool fCollapsed = false;
    bool fPlaced = false; //!< its children were added to the diagram
    std::vector<TcdGroup*> fGroups;
    std::vector<TcdAttribute*> fAttributes;
    std::vector<TcdRule*> fIntraRules;
    TcdComplexClassTitle* fdTitle;
    int32_t fTitleFrameHeight = 0, fRowFrameHeight = 0;
    int32_t fXPos_SDCX = -1, fXPos_TypeName = 0, fXPos_RuleStr = 0;
    int32_t fLowestRuleTop = 0;
    TcdPointList fConnectionPoints_Top, fConnectionPoints_Bottom, fConnectionPoints_TitleFrameSide;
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
    //! The line's texts: the referencing attribute's name where the style puts it.
    void SetAttributeName();
    void LoadFromStream(TStream& aStream) override;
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
    bool VersionFetched = false;
    bool SplitRow2InHalf = false;
    //! The session's "DRV-Versie" when it has one (read once), else the project.
    std::string GetVersionStr();
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
};

//! What the diagram asks of the window that shows it: the repository's
//! forms and the user's answers.
class IcdClassDiagramExHost {
public:
    virtual ~IcdClassDiagramExHost() = default;
    virtual void EditComplexClass(int32_t aClassSyncID) = 0;
    virtual void DeleteComplexClass(int32_t aClassSyncID) = 0;
    //! The new object type's `SyncID`, −1 when none was made.
    virtual int32_t NewComplexClass() = 0;
    virtual bool Confirm(const std::string& aQuestion) = 0;
    virtual std::string SessionVariable(const std::string& aName) const = 0;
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
    const std::vector<TcdRuleData>& InterClassRules() const noexcept { return fInterClassRules; }
    TcdDiagramTitle* DiagramTitle() const noexcept { return fDiagramTitle; }
    //! The diagram's style as the class diagram's look.
    TcdClassStyleEx& ClassStyle() const;

    //! The repository's transaction; without one classes are neither re-read nor linked.
    void SetTransaction(TcVorTransaction* aCT, bool aHistoriePatroon) noexcept {
        fCT = aCT;
        fHasHistoriePatroonField = aHistoriePatroon;
    }
    TcVorTransaction* CT() const noexcept { return fCT; }
    bool HasHistoriePatroonField() const noexcept { return fHasHistoriePatroonField; }
    IcdClassDiagramExHost* Host = nullptr;
    //! Raised after a new object type was made through the diagram.
    std::function<void()> OnNewComplexClass;

    //! Links the class at once outside a change block, else once at the block's end.
    void QueueLink(TcdComplexClass* aClass);
    void ForgetLink(TcdComplexClass* aClass);
    void Changed() override;
    void CreateDiagramPopupMenu() override;
    //! The class menu, rebuilt before each showing.
    void BuildObjectPopupMenu(TcdComplexClass* aClass);
    //! The class behind the item: the clicked class, or the class of the clicked attribute.
    TcdComplexClass* GetComplexClassFromPopupMenuItem(QAction* aSender) const;
    //! "New &Class": the host makes the object type, placed here at aPoint and linked.
    void NewClassAt(QPoint aPoint);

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
    std::vector<TcdRuleData> fInterClassRules;
    std::vector<std::unique_ptr<TcdModule>> fModules;
    TcdDiagramTitle* fDiagramTitle = nullptr;
    TcVorTransaction* fCT = nullptr;
    bool fHasHistoriePatroonField = false;
    std::vector<TcdComplexClass*> fToLinkClasses;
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
