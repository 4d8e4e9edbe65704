// The class diagram: the picture of the information model (the conceptual
// model in Orv$Class, Orv$Attribute, Orv$Rule, Orv$RuleAttribute,
// Orv$SubtypeRelation and Orv$Module). Simple classes (attribute types) are
// small labelled shapes, complex classes boxes (or rows of attribute boxes)
// with their attributes and rules; reference lines join a referencing class
// to the class its attribute refers to, subtype lines a subtype to its
// supertype. The diagram stores only which classes it shows and where, with
// the lines' bend points; everything else is read again from the model
// tables whenever the diagram is loaded or refreshed.
//
// Every query and edit runs in the transaction of the diagram's host (the
// session-bound side: the transaction, the session's variables and
// questions, the forms it opens).
#pragma once

#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagram/classdiagram/class_style.hpp"
#include "diagram/diagram.hpp"
#include "diagram/line.hpp"

class QAction;

namespace vor {
class IcTransaction;
class TcQuery;
} // namespace vor

namespace vor::cdclass {

class TcdClassDiagram;
class TcdBaseClass;
class TcdComplexClass;
class TcdSimpleClass;
class TcdAttribute;
class TcdRule;
class TcdReferenceLine;
class TcdSubtypeLine;

enum TcdRuleType : uint8_t {
    ctIdentification = 0,
    ctUnicity = 1,
    ctSortIndex = 2,
    ctTotality = 3,
    ctDisplay = 4,
    ctValue = 5,
    ctCustom = 6
};
//! The rule type of the first character of an Orv$Rule.Type_ code.
TcdRuleType StrToConstaintType(const std::string& aType);

//! What the diagram needs of the session it works in: its transaction, the
//! session's meta version, variables, questions and forms, and the cache
//! database. The session-bound diagram's window gives it; tests give their own.
class IcdClassDiagramHost {
public:
    virtual ~IcdClassDiagramHost() = default;
    //! The transaction every query and edit of the diagram runs in.
    virtual IcTransaction& CT() = 0;
    virtual void Commit(bool aStartNew) = 0;
    virtual void Rollback(bool aStartNew) = 0;
    virtual int32_t MetaVersion() const = 0;
    //! The text of a session variable, empty when the session has none of the name.
    virtual std::string SessionVariable(const std::string& aName) const = 0;
    //! A yes/no question; true for yes.
    virtual bool MessageDialogConfirmation(const std::string& aText) = 0;
    virtual bool ModelerSketchmode() const = 0;
    //! Tells the cache database that the table's content changed.
    virtual void TableChanged(const std::string& aTableIdentifier) = 0;
    //! Asks every open modeler to refresh.
    virtual void InvalidateModeler() = 0;
    //! Opens a generated view with the variables ("Name=Value" lines); the
    //! host commits and refreshes the diagram when the view is done. A modal
    //! view answers the key it left (-1 for none); a view that is not modal answers -1.
    virtual int32_t LaunchSubForm(const std::string& aView, bool aModal, const std::string& aVariables) = 0;
    //! Shows the default form of a table of the application, not modal.
    virtual void ShowForm(const std::string& aIdentifier) = 0;
};

//! The class elements of a diagram, ordered by SyncID.
class TcdClassList {
public:
    void Add(TcdBaseClass* aClass);
    void Remove(TcdBaseClass* aClass);
    TcdBaseClass* Find(int32_t aSyncID) const;
    size_t Count() const noexcept { return fItems.size(); }
    TcdBaseClass* operator[](size_t aIndex) const { return fItems[aIndex]; }
    const std::vector<TcdBaseClass*>& Items() const noexcept { return fItems; }
    void RemoveAll() noexcept { fItems.clear(); }

private:
    std::vector<TcdBaseClass*> fItems;
};

//! Attributes of a class (owned by the class) or of a rule (not owned).
class TcdAttributeList {
public:
    explicit TcdAttributeList(TcdClassDiagram* aDiagram) : fDiagram(aDiagram) {}
    TcdClassDiagram* Diagram() const noexcept { return fDiagram; }
    void Add(TcdAttribute* aAttribute) { fItems.push_back(aAttribute); }
    void Remove(TcdAttribute* aAttribute);
    size_t Count() const noexcept { return fItems.size(); }
    TcdAttribute* operator[](size_t aIndex) const { return fItems[aIndex]; }
    const std::vector<TcdAttribute*>& Items() const noexcept { return fItems; }
    void RemoveAll() noexcept { fItems.clear(); }
    //! The first / last displayed attribute (RelativeNr ≥ 0), nullptr when none.
    TcdAttribute* First() const;
    TcdAttribute* Last() const;
    TcdAttribute* GetAttributeByRelativenr(int32_t aNr) const;
    TcdAttribute* GetAttributeBySyncID(int32_t aSyncID) const;
    //! The widths of the attribute boxes side by side, sharing one margin.
    int32_t TotalWidth() const;

private:
    TcdClassDiagram* fDiagram;
    std::vector<TcdAttribute*> fItems;
};

//! Rules ordered by SyncID, numbered per type by Derive.
class TcdRuleList {
public:
    void Add(TcdRule* aRule);
    void Remove(TcdRule* aRule);
    TcdRule* Find(int32_t aSyncID) const;
    size_t Count() const noexcept { return fItems.size(); }
    TcdRule* operator[](size_t aIndex) const { return fItems[aIndex]; }
    const std::vector<TcdRule*>& Items() const noexcept { return fItems; }
    void RemoveAll() noexcept { fItems.clear(); }
    int32_t IdentityCount() const noexcept { return fIdentityCount; }
    int32_t UnicityCount() const noexcept { return fUnicityCount; }
    //! Numbers identification, unicity, sort and totality rules 1, 2, … within their type.
    void Derive();

private:
    std::vector<TcdRule*> fItems;
    int32_t fIdentityCount = 0, fUnicityCount = 0;
};

// ---- the elements

class TcdBaseClass : public TcdDragObject {
public:
    TcdBaseClass(TcdClassDiagram* aDiagram, TcdObjectOrigin aOrigin);
    ~TcdBaseClass() override;

    TcdClassDiagram& ClassDiagram() const;
    int32_t SyncID() const noexcept { return fSyncID; }
    //! Keeps the diagram's Classes in step.
    void SetSyncID(int32_t aSyncID);
    const std::string& Name() const noexcept { return fName; }
    void SetName(const std::string& aName) { fName = aName; }
    int32_t Module() const noexcept { return fModule; }
    void SetModule(int32_t aModule) noexcept { fModule = aModule; }
    virtual bool IsComplex() const noexcept = 0;
    virtual std::string DisplayName() const = 0;

    using TcdObject::LoadFromData;
    //! Reads the class (and its content) of the model.
    virtual void LoadFromData(int32_t aSyncID) = 0;
    //! Joins the class by lines to the classes on the diagram it has relations with.
    virtual void Link(int32_t aSyncID) = 0;

    // The lines of the class, by kind.
    TcdLine* ConnectedToMaster(TcdBaseClass* aMaster, int32_t aAttributeSyncID) const;
    TcdLine* ConnectedToDetail(TcdBaseClass* aDetail, int32_t aAttributeSyncID) const;
    TcdLine* ConnectedToSupertype(TcdBaseClass* aSupertype) const;
    TcdLine* ConnectedToSubtype(TcdBaseClass* aSubtype) const;

    void MouseDown(const TcdMouse& aMouse) override;

protected:
    //! Step 2 of Link (the referencing classes' lines to this class) and the
    //! clean-up of step 5; aLines holds the class's lines not yet accounted for.
    void LinkDetails(std::vector<TcdLine*>& aLines);
    void FreeUnlinked(std::vector<TcdLine*>& aLines, bool aWithinBatch);

    int32_t fSyncID = -1;
    std::string fName;
    int32_t fModule = 0;
    bool fPlaced = false; //!< its children were added to the diagram
};

class TcdSimpleClassTitle : public TcdObject {
public:
    TcdSimpleClassTitle(TcdClassDiagram* aDiagram, TcdSimpleClass* aSimpleClass);
    bool ContainsPoint(int32_t aX, int32_t aY) override;
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;

private:
    TcdSimpleClass* fSimpleClass;
};

class TcdSimpleClass : public TcdBaseClass {
public:
    explicit TcdSimpleClass(TcdClassDiagram* aDiagram);
    ~TcdSimpleClass() override;
    bool IsComplex() const noexcept override { return false; }
    std::string DisplayName() const override { return fName; }
    TcdSimpleClassTitle* dTitle() const noexcept { return fdTitle; }

    void LoadFromData(int32_t aSyncID) override;
    void LoadFromData(bool aWithinBatchOfClasses, TcQuery& aQryClass);
    void Link(int32_t aSyncID) override;
    void Link(bool aWithinBatchOfClasses);
    void LoadRecord(TStream& aStream, int32_t aVersion);
    void SaveRecord(TStream& aStream, int32_t aVersion);

    void DeriveGeometry() override;
    void ResetBounds_Children() override;
    void CorrectZOrder() override;
    QPoint GetConnectionPoint(TcdLine* aLine, QPoint aPoint) override;
    void InitChildren() override;
    void PaintOnCanvas(QPainter* aCanvas) override;

private:
    TcdSimpleClassTitle* fdTitle;
    std::array<QPoint, 25> fPoints{};
};

class TcdComplexClassTitle : public TcdObject {
public:
    TcdComplexClassTitle(TcdClassDiagram* aDiagram, TcdComplexClass* aComplexClass);
    bool ContainsPoint(int32_t aX, int32_t aY) override;
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;

private:
    TcdComplexClass* fComplexClass;
};

class TcdComplexClassConnectorFrame : public TcdConObject {
public:
    TcdComplexClassConnectorFrame(TcdClassDiagram* aDiagram, TcdComplexClass* aComplexClass);
    //! Only the frame of a class drawn without attributes takes clicks.
    void SetClickableFrame(bool aValue) noexcept { fClickableFrame = aValue; }
    bool ContainsPoint(int32_t aX, int32_t aY) override;
    void SetSelected(bool aSelected) override;
    void DeriveGeometry() override;
    QPoint GetConnectionPoint(TcdLine* aLine, QPoint aPoint) override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;

private:
    TcdComplexClass* fComplexClass;
    std::array<QPoint, 25> fPoints{};
    bool fClickableFrame = false;
};

class TcdComplexClass : public TcdBaseClass {
public:
    explicit TcdComplexClass(TcdClassDiagram* aDiagram);
    ~TcdComplexClass() override;
    bool IsComplex() const noexcept override { return true; }
    std::string DisplayName() const override;

    const std::string& Derivable() const noexcept { return fDerivable; }
    void SetDerivable(const std::string& aValue) { fDerivable = aValue; }
    TcdAttributeList& Attributes() noexcept { return fAttributes; }
    const TcdAttributeList& Attributes() const noexcept { return fAttributes; }
    TcdRuleList& IntraRules() noexcept { return fIntraRules; }
    TcdComplexClassTitle* dTitle() const noexcept { return fdTitle; }
    TcdComplexClassConnectorFrame* dConnectorFrame() const noexcept { return fdConnectorFrame; }
    int32_t NrAttributes() const noexcept { return fNrAttributes; }
    int32_t TitleFrameHeight() const noexcept { return fTitleFrameHeight; }
    int32_t AttributeFrameHeight() const noexcept { return fAttributeFrameHeight; }
    int32_t XPos_AttributeTypeName() const noexcept { return fXPos_AttributeTypeName; }
    int32_t XPos_RuleStr() const noexcept { return fXPos_RuleStr; }
    int32_t LowestRuleTop() const noexcept { return fLowestRuleTop; }
    void SetLowestRuleTop(int32_t aValue) noexcept { fLowestRuleTop = aValue; }
    const TcdPointList& ConnectionPoints_Top() const noexcept { return fConnectionPoints_Top; }
    const TcdPointList& ConnectionPoints_Bottom() const noexcept { return fConnectionPoints_Bottom; }
    const TcdPointList& ConnectionPoints_TitleFrameSide() const noexcept {
        return fConnectionPoints_TitleFrameSide;
    }
    //! Whether the frame around the class is drawn: the class is referenced or a subtype.
    bool ShowsConnectorFrame() const;

    void LoadFromData(int32_t aSyncID) override;
    void LoadFromData(bool aWithinBatchOfClasses, TcQuery& aQryClass, TcQuery& aQryRuleAttributes,
                      TcQuery& aQryRules, TcQuery& aQryAttributes);
    void Link(int32_t aSyncID) override;
    void Link(bool aWithinBatchOfClasses, TcQuery& aQrySupertypes);
    void LoadRecord(TStream& aStream, int32_t aVersion);
    void SaveRecord(TStream& aStream, int32_t aVersion);

    TcdReferenceLine* ConnectToMaster(TcdBaseClass* aMaster, TcdAttribute* aAttribute);
    TcdSubtypeLine* ConnectToSupertype(TcdBaseClass* aSupertype);
    void ReconnectToMaster(TcdLine* aOldLine, TcdBaseClass* aMaster, TcdAttribute* aAttribute);
    void ReconnectToSupertype(TcdLine* aOldLine, TcdBaseClass* aSupertype);

    void DeriveGeometry() override;
    void ResetBounds_Children() override;
    void CorrectZOrder() override;
    QPoint GetConnectionPoint(TcdLine* aLine, QPoint aPoint) override;
    TcdObjectSide GetObjectSide(TcdLine* aLine, QPoint aPoint) override;
    void DeleteConnectionPoints() override;
    void InitChildren() override;
    void PaintOnCanvas(QPainter* aCanvas) override;

private:
    void FreeAttributes();
    void FreeRules();
    QPoint FrameConnectionPoint(TcdLine* aLine, QPoint aPoint);

    std::string fDerivable;
    TcdAttributeList fAttributes;
    TcdComplexClassTitle* fdTitle;
    TcdComplexClassConnectorFrame* fdConnectorFrame;
    int32_t fNrAttributes = 0, fTitleFrameHeight = 0, fAttributeFrameHeight = 0;
    int32_t fXPos_AttributeTypeName = 0, fXPos_RuleStr = 0;
    TcdRuleList fIntraRules;
    TcdPointList fConnectionPoints_Top, fConnectionPoints_Bottom, fConnectionPoints_TitleFrameSide;
    int32_t fLowestRuleTop = 0;
};

class TcdAttribute : public TcdConObject {
public:
    TcdAttribute(TcdClassDiagram* aDiagram, TcdComplexClass* aComplexClass);
    ~TcdAttribute() override;

    TcdClassDiagram& ClassDiagram() const;
    TcdComplexClass* ComplexClass() const noexcept { return fComplexClass; }
    int32_t SyncID = -1;
    std::string Name;
    std::string ORWIndicator;
    int32_t RefersTo = -1;
    std::string TypeName;
    std::string Type_;
    std::string Derivable;
    int32_t Module = 0;
    int32_t RelativeNr() const noexcept { return fRelativeNr; }
    void SetRelativeNr(int32_t aNr) noexcept { fRelativeNr = aNr; }
    const std::string& RuleStr() const noexcept { return fRuleStr; }
    std::vector<TcdRule*>& IntraRules() noexcept { return fIntraRules; }

    std::string GetDisplayName() const;
    int32_t GetORWIndicatorAsCardinality() const;
    bool HasSingleAttributeTotalityRule() const;
    std::string DeriveRuleStr() const;
    //! Updates the stored rule string (DeriveRuleStr).
    void UpdateRuleStr() { fRuleStr = DeriveRuleStr(); }
    int32_t DeriveWidth() const;

    void LoadRecord(TStream& aStream, int32_t aVersion);
    void SaveRecord(TStream& aStream, int32_t aVersion);
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;
    void MouseMove(const TcdMouse& aMouse) override;
    void MouseUp(const TcdMouse& aMouse) override;

private:
    TcdComplexClass* fComplexClass;
    int32_t fRelativeNr = -1;
    std::string fRuleStr;
    std::vector<TcdRule*> fIntraRules; //!< not owned
};

class TcdRule : public TcdObject {
public:
    TcdRule(TcdClassDiagram* aDiagram, TcdRuleType aType, TcdBaseClass* aClass);
    ~TcdRule() override;

    TcdClassDiagram& ClassDiagram() const;
    int32_t SyncID() const noexcept { return fSyncID; }
    //! A rule without a class keeps the diagram's InterClassRules in step.
    void SetSyncID(int32_t aSyncID);
    TcdBaseClass* Class_() const noexcept { return fClass; }
    const std::string& Name() const noexcept { return fName; }
    TcdRuleType Type_() const noexcept { return fType; }
    int32_t RelativeID() const noexcept { return fRelativeID; }
    void SetRelativeID(int32_t aID) noexcept { fRelativeID = aID; }
    TcdAttributeList& Attributes() noexcept { return fAttributes; }
    const std::vector<int32_t>& AttributeIDs() const noexcept { return fAttributeIDs; }
    //! Forgets an attribute of the class that is being freed.
    void ForgetAttribute(TcdAttribute* aAttribute);

    void LoadFromData(TcQuery& aQryRules, TcQuery& aQryRuleAttributes);
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    bool ContainsPoint(int32_t aX, int32_t aY) override;
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;

private:
    void ResolveAttribute(int32_t aSyncID, const char* aLocation);

    int32_t fSyncID = -1;
    TcdBaseClass* fClass;
    std::string fName;
    TcdRuleType fType;
    int32_t fRelativeID = 0;
    TcdAttributeList fAttributes;
    std::vector<int32_t> fAttributeIDs;
};

class TcdIndex : public TcdRule {
public:
    using TcdRule::TcdRule;
};
class TcdTotality : public TcdRule {
public:
    using TcdRule::TcdRule;
};
class TcdDisplayRule : public TcdRule {
public:
    using TcdRule::TcdRule;
};

class TcdReferenceLineData : public TcdLineConData {
public:
    int32_t AttributeSyncID = -1;
    void LoadFromData(int32_t aAttributeSyncID) { AttributeSyncID = aAttributeSyncID; }
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
};

class TcdReferenceLine : public TcdLine {
public:
    TcdReferenceLine(TcdClassDiagram* aDiagram, TcdConObject* aFromObject, TcdConObject* aToObject,
                     std::unique_ptr<TcdReferenceLineData> aConData);
    ~TcdReferenceLine() override;
    int32_t AttributeSyncID() const;
    void LoadFromStream(TStream& aStream) override;
    //! The attribute's name as the line's label, as the notation wants it.
    void SetAttributeName();
};

class TcdSubtypeLine : public TcdLine {
public:
    TcdSubtypeLine(TcdClassDiagram* aDiagram, TcdConObject* aFromObject, TcdConObject* aToObject);
    ~TcdSubtypeLine() override;
};

//! A new rule element of the type (an index for 0 to 2, a totality, a display
//! rule); nullptr for the other types.
TcdRule* CreateRule(TcdClassDiagram* aDiagram, TcdRuleType aType, TcdBaseClass* aClass);

// ---- the diagram

class TcdClassDiagram : public TcdDiagram {
public:
    //! Registers the notations first; aStylename must name one of them.
    TcdClassDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename);
    ~TcdClassDiagram() override;

    //! The scales of the style, the host, and the modules of the model.
    void Init(IcdClassDiagramHost& aHost);
    IcdClassDiagramHost& Host() const;
    bool HasHost() const noexcept { return fHost != nullptr; }
    TcdClassStyle& ClassStyle() const;
    int32_t MetaVersion() const;

    int32_t ClassDiagramVersion() const noexcept { return fClassDiagramVersion; }
    int32_t Model() const noexcept { return fModel; }
    void SetModel(int32_t aModel) noexcept { fModel = aModel; }
    TcdClassList& Classes() noexcept { return fClasses; }
    std::vector<TcdReferenceLine*>& ReferenceLines() noexcept { return fReferenceLines; }
    std::vector<TcdSubtypeLine*>& SubtypeLines() noexcept { return fSubtypeLines; }
    std::vector<TcdRule*>& InterClassRules() noexcept { return fInterClassRules; }
    const std::vector<int32_t>& Modules() const noexcept { return fModules; }
    //! Fired after a new class was made through its form.
    std::function<void(TcdClassDiagram&)> OnNewClass;

    void LoadModules();
    //! The colour of a module (0 for none or an unknown one).
    TColor GetModuleColor(int32_t aModuleID) const;

    // The refresh queries; the caller owns each.
    std::unique_ptr<TcQuery> OpenRefreshQuery_Classes(int32_t aClassSyncID);
    std::unique_ptr<TcQuery> OpenRefreshQuery_Attributes(int32_t aClassSyncID);
    std::unique_ptr<TcQuery> OpenRefreshQuery_ReferencingClasses(int32_t aClassSyncID);
    std::unique_ptr<TcQuery> OpenRefreshQuery_Supertypes(int32_t aSubtypeClassSyncID);
    std::unique_ptr<TcQuery> OpenRefreshQuery_Subtypes(int32_t aSupertypeClassSyncID);
    std::unique_ptr<TcQuery> OpenRefreshQuery_Rules(int32_t aClassSyncID);
    std::unique_ptr<TcQuery> OpenRefreshQuery_RuleAttributes(int32_t aClassSyncID);

    TcdRule* Rule_CreateAndLoadFromData(TcQuery& aQryRules, TcQuery& aQryRuleAttributes,
                                        TcdBaseClass* aClass);
    TcdRule* Rule_CreateAndLoadFromStream(TStream& aStream, TcdBaseClass* aClass);

    //! A class element of the model put on the diagram at (aX, aY), scroll-box
    //! client coordinates, and linked; "Class '%s' already added to diagram"
    //! when it is there already.
    TcdBaseClass* AddClass(bool aComplex, int32_t aSyncID, int32_t aX, int32_t aY, bool aSelect);

    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle = nullptr) override;
    //! Brings the diagram in line with the model: rules between classes and
    //! every class on it are read again; classes gone from the model go.
    void RefreshFromData() override;

    // Editing (class_editing.cpp).
    void CreateDiagramPopupMenu() override;
    void CreateSimpleClassPopupMenu(TcdSimpleClass* aClass);
    void CreateComplexClassPopupMenu(TcdComplexClass* aClass);
    void CreateAttributePopupMenu(TcdAttribute* aAttribute);
    TcdSimpleClass* GetSimpleClassFromPopupMenuItem(QAction* aSender) const;
    TcdComplexClass* GetComplexClassFromPopupMenuItem(QAction* aSender) const;
    void EditSimpleClass(int32_t aClassSyncID);
    void EditComplexClass(int32_t aClassSyncID);
    int32_t NewSimpleClass();
    int32_t NewComplexClass();
    //! "New Class" at a point (scroll-box client coordinates): the class form,
    //! then the new class on the diagram, selected and linked.
    TcdComplexClass* NewComplexClassAt(QPoint aPoint);
    void DeleteSimpleClass(int32_t aClassSyncID);
    void DeleteComplexClass(int32_t aClassSyncID);
    void ComplexClass_DefaultForm(int32_t aClassSyncID);
    //! A new rule of type "I", "U", "S" or "D" over the selected attributes.
    void NewRule(const std::string& aType);
    //! Deletes the rules of the type that cover the first selected attribute.
    void DeleteRules(const std::string& aType);
    //! The rule entries the attribute menu offers for the current selection, in menu order.
    std::vector<std::string> RuleMenuEntries();

private:
    void DeleteClass(int32_t aClassSyncID, const std::vector<std::string>& aStatements,
                     const std::string& aNameVariable);
    int32_t LaunchClassForm(bool aComplex, bool aModal, const std::string& aVariables);
    int32_t ClassID(int32_t aClassSyncID);
    std::vector<TcdAttribute*> SelectedAttributes() const;

    IcdClassDiagramHost* fHost = nullptr;
    int32_t fClassDiagramVersion = 5;
    int32_t fModel = 1;
    TcdClassList fClasses;
    std::vector<TcdReferenceLine*> fReferenceLines;
    std::vector<TcdSubtypeLine*> fSubtypeLines;
    std::vector<TcdRule*> fInterClassRules;
    std::vector<int32_t> fModules;
};

} // namespace vor::cdclass
