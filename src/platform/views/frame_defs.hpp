// FRAME blocks of forms and PAGE blocks of wizards: the attributes a frame
// and a page share (type, dataset, caption, field lists, layout, navigator
// buttons, the settings of the special frame types, frame events), the
// position of a frame on its form and the navigation of a wizard page.
#pragma once

#include "platform/views/def.hpp"

namespace vor {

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

class TcDBFormViewDef;

class TcBaseFrameDef : public TcDef {
public:
    static constexpr int idxType = 0, idxIdentifier = 2, idxDataset = 3, idxCaption = 4;
    static const TcViewAttributesDef& AttributesDefOf();
    //! The frame type of a type word; raises "Unknown frame/page type.".
    static TFrameType FrameTypeByIdentifier(std::string_view aWord);

    TcBaseFrameDef(TcDBFormViewDef& aViewDef, const TcViewAttributesDef& aAttributesDef);
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;

    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string DatasetIdentifier() const { return GetStringAttribute(idxDataset); }
    TFrameType Type_() const noexcept { return fType; }

protected:
    TcDBFormViewDef& fViewDef;
    TFrameType fType = TFrameType::ftUnknown;
};

class TcFrameDef : public TcBaseFrameDef {
public:
    static constexpr int idxLocation = 100;
    static const TcViewAttributesDef& AttributesDefOf();
    explicit TcFrameDef(TcDBFormViewDef& aViewDef) : TcBaseFrameDef(aViewDef, AttributesDefOf()) {}
};

class TcPageDef : public TcBaseFrameDef {
public:
    static constexpr int idxBackPage = 104, idxNextPage = 105;
    static const TcViewAttributesDef& AttributesDefOf();
    explicit TcPageDef(TcDBFormViewDef& aViewDef) : TcBaseFrameDef(aViewDef, AttributesDefOf()) {}
    std::string BackPage() const { return GetStringAttribute(idxBackPage); }
    std::string NextPage() const { return GetStringAttribute(idxNextPage); }
};

} // namespace vor
