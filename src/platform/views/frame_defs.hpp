// FRAME blocks of forms and PAGE blocks of wizards: the attributes a frame
// and a page share (type, dataset, caption, field lists, layout, navigator
// buttons, the settings of the special frame types, frame events), the
// position of a frame on its form and the navigation of a wizard page.
#pragma once

#include <memory>
#include <vector>

#include "core/variables.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/def.hpp"
#include "platform/views/framebar_defs.hpp"

namespace vor {

// This value is what fType holds and the key for looking up a row of the frame info table. A
// definition carries ftUnknown until a type is assigned. The table has 16 rows for the 15 values
// here, so at least one type has more than one row, and lookups by type depend on row order. A new
// value needs a row as well, because GetFrameInfo raises for a type it does not find.
enum class TFrameType : uint8_t {
    ftUnknown,
    ftDefault,
    ftMemo,
    ftUpDown,
    ftCustom,
    ftText,
    ftSearch,
    ftChoice,
    ftSelection,
    ftLog,
    ftImage,
    ftLogBar,
    ftStatusView,
    ftDocument,
    ftHTMLEdit
};

//! One row of the frame info table: a type word of the language and what
//! the form engine makes of it (its handler class, the handler's class name
//! as scripts see it, and the interface the frame implements), by name.
struct TFrameInfo {
    TFrameType Enum;
    // Matched exactly, so the same word in another case is not found. Like the other views in the
    // row it owns no text; whatever it points at has to live as long as the table.
    std::string_view Identifier;
    std::string_view FrameHandlerClass;
    std::string_view ScriptClassName;
    std::string_view FrameInterface;
};

//! The 16 rows, searched from the first (so ftUpDown's word is "UP/DOWN").
const std::vector<TFrameInfo>& FrameInfoTable();

class TcDBFormViewDef;
class TcDatasetDef;

// Attribute values are kept by the TcDef base and read by index, while the f members hold what was
// resolved or collected from them. The two can differ in state: DatasetIdentifier() returns the
// stored text, but DatasetDef() is null until a dataset has been assigned.
class TcBaseFrameDef : public TcDef {
public:
    // Indexes into the attribute table given to the constructor. Explicit numbers restart the
    // count after gaps: idxDisplayGridRows is 16 and the next name is 20. A name inserted in a run
    // shifts the rest of that run, e.g. one added after idxRowSelect would move idxMultiSelect
    // from 37 to 38, so enum and table have to change together. The last index here is 88; the
    // derived classes start at 100.
    enum : int {
        idxType = 0,
        idxTypeIdentifier,
        idxIdentifier,
        idxDataset,
        idxCaption,
        idxDescription,
        idxHelpText,
        idxFields,
        idxFieldList,
        idxGridFields,
        idxGridFieldList,
        idxPrintFields,
        idxInitialLayout,
        idxInitialView,
        idxEnableGridLayout,
        idxGrid,
        idxDisplayGridRows,
        idxEnableFormLayout = 20,
        idxLayoutStyle = 24,
        idxVariable = 27,
        idxNavigator = 30,
        idxShowInsert,
        idxShowDelete,
        idxShowEdit,
        idxShowSearch,
        idxShowScroll,
        idxRowSelect,
        idxMultiSelect,
        idxRequireSelection,
        idxSequenceField = 41,
        idxSequenceMasterField,
        idxDefaultOption,
        idxLogNewAction = 45,
        idxPriorityField = 60,
        idxPriorityFieldValue,
        idxDateTimeActionField,
        idxImage,
        idxOnActivate = 77,
        idxOnDeactivate,
        idxOnAfterShow,
        idxOnLinkEvent,
        idxOnSubmitEvent,
        idxAction = 85,
        idxActionGroup,
        idxOption,
        idxFrameBar,
    };
    static const TcViewAttributesDef& AttributesDefOf();
    //! The frame type of a type word (exact comparison); raises "Unknown frame/page type.".
    static TFrameType FrameTypeByIdentifier(std::string_view aWord);
    //! The first row of the type; raises "Unknown frame/page type.".
    static const TFrameInfo& GetFrameInfo(TFrameType aType);
    // Goes through the first row of the type, so a word taken from a later row of the same type
    // does not come back as it was written. Raises as GetFrameInfo does, and returns a copy of the
    // word.
    static std::string FrameTypeIdentifier(TFrameType aType) {
        return std::string(GetFrameInfo(aType).Identifier);
    }

    // The derived class passes its own table, in which the shared indexes must mean the same as in
    // the enum above. The view is kept by reference and has to outlive this definition.
    TcBaseFrameDef(TcDBFormViewDef& aViewDef, const TcViewAttributesDef& aAttributesDef);
    bool ParseToken(IViewParser& aParser, TViewTokenKind aToken, const std::string& aValue,
                    const std::string& aIdentifier) override;
    void Derive(IViewCatalog* aCacheDB) override;
    void Check(IViewParser& aParser) override;
    void Init() override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;

    // This getter and the next two look up the row on each call, so they follow fType without a
    // cached copy and raise when the type has no row. The returned views refer to the table's
    // text, not to this object.
    std::string_view GetFrameHandlerClass() const { return GetFrameInfo(fType).FrameHandlerClass; }
    std::string_view GetFrameInterface() const { return GetFrameInfo(fType).FrameInterface; }
    std::string_view GetFrameHandlerScriptClassName() const { return GetFrameInfo(fType).ScriptClassName; }
    //! Removes and frees the action; raises "ActionDef %s not found.".
    void DeleteActionDefByIdentifier(std::string_view aIdentifier);
    //! Writing FieldList also moves GridFieldList along while it equals the old FieldList.
    void SetFieldList(const std::string& aValue);

    TFrameType Type_() const noexcept { return fType; }
    std::string TypeStr() const { return GetStringAttribute(idxType); }
    std::string TypeIdentifier() const { return GetStringAttribute(idxTypeIdentifier); }
    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string DatasetIdentifier() const { return GetStringAttribute(idxDataset); }
    std::string Caption() const { return GetStringAttribute(idxCaption); }
    std::string Description() const { return GetStringAttribute(idxDescription); }
    // Reads idxFields; the neighbouring idxFieldList has no getter here. GridFieldList() likewise
    // reads idxGridFields and not idxGridFieldList.
    std::string FieldList() const { return GetStringAttribute(idxFields); }
    std::string GridFieldList() const { return GetStringAttribute(idxGridFields); }
    std::string PrintFields() const { return GetStringAttribute(idxPrintFields); }
    std::string InitialLayout() const { return GetStringAttribute(idxInitialLayout); }
    bool EnableGridLayout() const { return GetYNAttribute(idxEnableGridLayout); }
    bool EnableFormLayout() const { return GetYNAttribute(idxEnableFormLayout); }
    std::string RecordViewType() const { return GetStringAttribute(idxLayoutStyle); }
    bool Navigator() const { return GetYNAttribute(idxNavigator); }
    bool RowSelect() const { return GetYNAttribute(idxRowSelect); }
    bool MultiSelect() const { return GetYNAttribute(idxMultiSelect); }
    bool RequireSelection() const { return GetYNAttribute(idxRequireSelection); }
    std::string SequenceField() const { return GetStringAttribute(idxSequenceField); }
    std::string ImageIdentifier() const { return GetStringAttribute(idxImage); }

    TcDBFormViewDef& ViewDef() const noexcept { return fViewDef; }
    TcDatasetDef* DatasetDef() const noexcept { return fDatasetDef; }
    // A borrowed pointer that is null as long as there is no frame bar, so callers have to test
    // it. fFrameBarDef keeps the ownership.
    TcFrameBarDef* FrameBarDef() const noexcept { return fFrameBarDef.get(); }
    TcActionDefs& ActionDefs() noexcept { return fActionDefs; }
    TcActionGroupDefs& ActionGroupDefs() noexcept { return fActionGroupDefs; }
    TcOptionDefs& OptionDefs() noexcept { return fOptionDefs; }
    TcVariables& CustomParams() noexcept { return fCustomParams; }
    TcActionDef* GridActionDef() const noexcept { return fGridActionDef; }
    // Stores the bare pointer without taking ownership, so the action has to be kept alive
    // elsewhere for as long as it is set here.
    void SetGridActionDef(TcActionDef* aAction) noexcept { fGridActionDef = aAction; }
    bool NavigatorSetInView() const noexcept { return fNavigatorSetInView; }
    int SelectionMaxRecords() const noexcept { return fSelectionMaxRecords; }
    bool FocusFrameOnInsert() const noexcept { return fFocusFrameOnInsert; }
    bool UseCaption() const noexcept { return fUseCaption; }
    void SetUseCaption(bool aValue) noexcept { fUseCaption = aValue; }
    bool HasDefaultCaption() const noexcept { return fHasDefaultCaption; }
    bool DescriptionHasParams() const noexcept { return fDescriptionHasParams; }

protected:
    void CheckAgainstDataset(IViewParser& aParser);
    bool InWizard() const;
    //! The definitions of the owning view's list (frames or pages).
    std::vector<const TcBaseFrameDef*> Siblings() const;

    TcDBFormViewDef& fViewDef;
    TcDatasetDef* fDatasetDef = nullptr;
    TFrameType fType = TFrameType::ftUnknown;
    std::unique_ptr<TcFrameBarDef> fFrameBarDef;
    bool fNavigatorSetInView = false;
    int fSelectionMaxRecords = 0;
    TcVariables fCustomParams;
    TcActionDefs fActionDefs;
    // Has to stay declared below fActionDefs, from which it is constructed. Members are built in
    // declaration order and destroyed in reverse, so swapping the two would hand the groups an
    // action list that does not exist yet.
    TcActionGroupDefs fActionGroupDefs{fActionDefs};
    TcOptionDefs fOptionDefs;
    TcActionDef* fGridActionDef = nullptr;
    bool fFocusFrameOnInsert = false;
    bool fUseCaption = false;
    bool fHasDefaultCaption = false;
    bool fDescriptionHasParams = false;
};

// Adds only the placement on the form to the shared attributes; type, dataset, actions and the
// rest come from the base class.
class TcFrameDef : public TcBaseFrameDef {
public:
    // Numbered from 100 to stay clear of the base indexes. TcPageDef also starts at 100
    // (idxLocation and its idxCheckDataset are the same number), so an index from 100 up is valid
    // only for an object of the class that declares it.
    enum : int { idxLocation = 100, idxHeight, idxWidth };
    static const TcViewAttributesDef& AttributesDefOf();
    // AttributesDefOf() here is this class's own table, as it hides the base function of that
    // name. It is static, so calling it before the base part is constructed is allowed.
    explicit TcFrameDef(TcDBFormViewDef& aViewDef) : TcBaseFrameDef(aViewDef, AttributesDefOf()) {}
    void Derive(IViewCatalog* aCacheDB) override;
    void Check(IViewParser& aParser) override;
    std::string Location() const { return GetStringAttribute(idxLocation); }
    int Height() const { return GetIntegerAttribute(idxHeight); }
    int Width() const { return GetIntegerAttribute(idxWidth); }
};

//! One reroute rule of a page: "identifier = value, page".
class TcRerouteDef : public TcDef {
public:
    enum : int { idxIdentifier = 0, idxValue, idxPageIdentifier };
    static const TcViewAttributesDef& AttributesDefOf();
    TcRerouteDef(IViewSession* aCT, const std::string& aParams);
    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string Value() const { return GetStringAttribute(idxValue); }
    std::string PageIdentifier() const { return GetStringAttribute(idxPageIdentifier); }
};

using TcRerouteDefs = std::vector<std::unique_ptr<TcRerouteDef>>;

class TcPageDef : public TcBaseFrameDef {
public:
    // The first run covers 100 to 105 and the second 115 to 117. As in the base enum, a new name
    // has to fit the positions in the page's table.
    enum : int {
        idxCheckDataset = 100,
        idxCheckRecord,
        idxAutoPostOnNext,
        idxRequiredFields,
        idxBackPage,
        idxNextPage,
        idxRerouteNext = 115,
        idxReroute,
        idxRerouteBack,
    };
    static const TcViewAttributesDef& AttributesDefOf();
    explicit TcPageDef(TcDBFormViewDef& aViewDef);
    void Derive(IViewCatalog* aCacheDB) override;
    std::string BackPage() const { return GetStringAttribute(idxBackPage); }
    std::string NextPage() const { return GetStringAttribute(idxNextPage); }
    bool CheckDataset() const { return GetYNAttribute(idxCheckDataset); }
    bool CheckRecord() const { return GetYNAttribute(idxCheckRecord); }
    bool AutoPostOnNext() const { return GetYNAttribute(idxAutoPostOnNext); }
    // Returns the stored list itself and not a copy, so changes made by the caller alter the
    // attribute. That is also why this getter is not const.
    TStringList& RequiredFields() { return GetStringListAttribute(idxRequiredFields); }
    bool IsDefaultAssignedImage() const noexcept { return fIsDefaultAssignedImage; }
    // The const protects the vector, so callers cannot add or remove rules, but the rules behind
    // the pointers can still be changed. The page owns them, and the reference ends with the page.
    const TcRerouteDefs& RerouteNextDefs() const noexcept { return fRerouteNextDefs; }
    const TcRerouteDefs& RerouteBackDefs() const noexcept { return fRerouteBackDefs; }

private:
    bool fIsDefaultAssignedImage = false;
    TcRerouteDefs fRerouteNextDefs;
    TcRerouteDefs fRerouteBackDefs;
};

//! The first frame or page of the list whose Identifier equals the
//! upper-cased argument; nullptr when none.
template <class TDef>
TDef* FindByIdentifier(const std::vector<std::unique_ptr<TDef>>& aDefs, std::string_view aIdentifier) {
    // Only the argument is converted. "detail" finds a definition stored as "DETAIL", while one
    // stored as "Detail" is never found, so identifiers have to be held in upper case.
    const std::string upper = UpperCase(aIdentifier);
    // With duplicates the earliest entry wins, and an empty argument matches the first entry
    // without an identifier. Entries must not be null, since each one is dereferenced. The result
    // is borrowed from the list and ends when its entry is removed.
    for (const auto& d : aDefs)
        if (d->Identifier() == upper) return d.get();
    return nullptr;
}

} // namespace vor
