// The root blocks FORM, STATUSVIEW and WIZARD: the window-level settings
// (caption, icon, size, permission, logging, history, view events), the
// dataset definitions of the window and its frames (forms) or pages
// (wizards).
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "platform/views/dataset_def.hpp"
#include "platform/views/def.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

class TcViewHandler;

class TcFormViewDef : public TcViewDef {
public:
    enum : int {
        idxCaption = 10,
        idxIcon,
        idxHelpText,
        idxSize,
        idxHeight,
        idxWidth,
        idxPermission,
        idxRequiredPermission,
        idxWorkflowNode,
        idxVariable,
        idxLogChanges,
        idxInvalidateDependingLookups,
        idxInvalidateDependantCachedQueries,
        idxLogShow,
        idxBeforeViewDefInit,
        idxBeforeDatasetActivate,
        idxBeforeMetaDatasetActivate,
        idxAfterDatasetActivate,
        idxAfterMetaDatasetActivate,
        idxOnFinalize,
    };
    static const TcViewAttributesDef& AttributesDefOf();
    TcFormViewDef(IViewSession* aCT, IViewCatalog* aCacheDB, const TcViewAttributesDef& aAttributesDef);

    void Check(IViewParser& aParser) override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;
    std::string Permission() const { return GetStringAttribute(idxPermission); }
};

class TcDBFormViewDef : public TcFormViewDef {
public:
    enum : int {
        idxAutoCommit = 50,
        idxStoreInHistory,
        idxHistoryCaption,
        idxHistoryViewIdentifier,
        idxHistoryForm,
        idxHistoryDataset,
        idxHistoryParameters,
        idxDataset,
    };
    static const TcViewAttributesDef& AttributesDefOf();
    TcDBFormViewDef(IViewSession* aCT, IViewCatalog* aCacheDB, const TcViewAttributesDef& aAttributesDef);

    //! Raises the user error of insufficient rights when the current user
    //! neither holds `Permission` nor is a super user.
    void CheckPermission();
    void Check(IViewParser& aParser) override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;

    const std::vector<std::unique_ptr<TcDatasetDef>>& DatasetDefs() const noexcept { return fDatasetDefs; }
    TcDatasetDef* FindDatasetDef(std::string_view aIdentifier) const;
    //! The first dataset on the table (case ignored) and, when aRelation is
    //! given, with that Relation (case ignored); nullptr when none.
    TcDatasetDef* FindDatasetDefByTableAndRelation(std::string_view aTable, std::string_view aRelation) const;
    //! The first dataset definition, once the view is initialised.
    TcDatasetDef* MasterDatasetDef() const noexcept { return fMasterDatasetDef; }
    std::string Caption() const { return GetStringAttribute(idxCaption); }
    //! The `Orv$Filter` row of the window's search definition, set by the
    //! search code of the window; -1 until then.
    int32_t FilterID() const noexcept { return fFilterID; }
    void SetFilterID(int32_t aFilterID) noexcept { fFilterID = aFilterID; }
    //! The identifier of that row (the cache's when there is one); an
    //! internal error "Search definition not yet created." before it is set.
    std::string GetFilterIdentifier() const;

    // Opening the view on a session (not virtual: a view that is only
    // parsed needs none of their code).
    using TcFormViewDef::Activate;
    using TcFormViewDef::Init;
    //! Run by the handler after the dataset definitions' `Init`: logs the
    //! opening (LogShow), takes the master dataset definition and the
    //! default caption; a form creates its detail definitions
    //! (AutoCreateDetails), a wizard sets its datasets' auto-edit.
    void Init(TcViewHandler& aHandler);
    //! Activates every dataset definition in order.
    void Activate(TcViewHandler& aHandler);

protected:
    TcDatasetDef* fMasterDatasetDef = nullptr;
    int32_t fFilterID = -1;
    virtual bool IsWizard() const { return false; }
    std::vector<std::unique_ptr<TcDatasetDef>> fDatasetDefs;
    //! The upper-cased identifiers of fDatasetDefs.
    std::set<std::string> fDatasetIdentifiers;
};

class TcFormDef : public TcDBFormViewDef {
public:
    enum : int { idxAutoCreateDetails = 70, idxReadOnly, idxOnCloseQuery, idxOnClose, idxFrame };
    static const TcViewAttributesDef& AttributesDefOf();
    TcFormDef(IViewSession* aCT, IViewCatalog* aCacheDB,
              const TcViewAttributesDef& aAttributesDef = AttributesDefOf());

    void Check(IViewParser& aParser) override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;
    const std::vector<std::unique_ptr<TcFrameDef>>& FrameDefs() const noexcept { return fFrameDefs; }
    //! Removes and frees the frame; raises "FrameDef %s not found.".
    void DeleteFrameDefByIdentifier(std::string_view aIdentifier);

    //! With AutoCreateDetails, a dataset and a bottom grid frame for every
    //! table that refers to the master's main table (part of `Init`).
    void CreateDetailDefs(TcViewHandler& aHandler);
    //! Frames with the default caption whose dataset is one of several
    //! details of its master on the same table are captioned "%s (%s)":
    //! the table's plural name and the name of the column they are linked by
    //! (part of `Init`, after the frames').
    void NameDetailsOfOneTable();

protected:
    std::vector<std::unique_ptr<TcFrameDef>> fFrameDefs;
};

class TcWizardDef : public TcDBFormViewDef {
public:
    enum : int { idxAllowCancel = 70, idxPage };
    static const TcViewAttributesDef& AttributesDefOf();
    TcWizardDef(IViewSession* aCT, IViewCatalog* aCacheDB);

    void Check(IViewParser& aParser) override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;
    const std::vector<std::unique_ptr<TcPageDef>>& PageDefs() const noexcept { return fPageDefs; }

    //! Each dataset's data source edits on typing exactly when AllowEdit
    //! holds (part of `Init`).
    void InitDataSources();

protected:
    bool IsWizard() const override { return true; }
    std::vector<std::unique_ptr<TcPageDef>> fPageDefs;
};

//! The root definition a script's first keyword opens (FORM, STATUSVIEW,
//! WIZARD, MENU), its view type set; nothing for any other keyword.
std::unique_ptr<TcViewDef> CreateRootViewDef(TViewTokenKind aToken, IViewSession* aCT, IViewCatalog* aCacheDB,
                                             TViewType& aViewType);

} // namespace vor
