// The frame handlers: one per FRAME of a form or PAGE of a wizard, between
// the frame definition, its metadataset, the visual frame (`IBaseFrame`)
// and the owner's rules, where the frame's script events live.
// `TcBaseFrameHandler` holds what the kinds share: the field lists, the
// script events bound by name, activation and deactivation (wizard-page
// variables, auto insert, required fields, posting and checks), the HTML
// description with its error block, ordering by a column, values kept in a
// field or else in a variable, indicator icons, actions and the wizard's
// navigation questions. `TcBaseFrameFrameBar` turns the frame bar's filter
// values and sort choice into the metadataset's SQL; every value a user
// enters reaches the statement as a parameter, never as SQL text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/rules/rule_info.hpp"

namespace vor {

class TcActionDef;
class TcBaseFrameDef;
class TcBaseFrameHandler;
class TcColumnInfo;
class TcFieldListDef;
class TcFrameBarDef;
class TcMetadataset;
class TcPageDef;

//! The abstract base the window interfaces know frame handlers by.
class TcAbstractBaseFrameHandler {
public:
    virtual ~TcAbstractBaseFrameHandler() = default;
};

//! A page's step event: may replace the page navigation goes to.
using TFrameEvent = TcFrameMethod;
//! A page's check: aState enables the button, aCacheState lets the wizard keep the answer.
using TUpdateFrameEvent = std::function<void(bool& aState, bool& aCacheState)>;

//! The frame bar: filter values, sort choice and field-list choice of a frame.
class TcBaseFrameFrameBar {
public:
    //! Clears the filter values after an open through other SQL (a search, a key).
    explicit TcBaseFrameFrameBar(TcBaseFrameHandler& aHandler);

    //! Rebuilds the metadataset's SQL from the filter values and (re)opens it
    //! when the frame may show unfiltered rows or a filter is set.
    void UpdateMDS();
    //! The data set was opened through the SQL the bar produced last.
    bool FilterInUse() const;
    bool Updating() const noexcept { return fUpdateCount > 0; }
    void SetUpdating(bool aValue) noexcept { fUpdateCount += aValue ? 1 : -1; }
    TcFrameBarDef& Def() const noexcept { return *fDef; }
    TcFieldListDef* ActiveFieldListDef() const noexcept { return fActiveFieldListDef; }
    void SetActiveFieldListDef(TcFieldListDef* aDef) noexcept { fActiveFieldListDef = aDef; }
    //! The filter text of the current values, "" without any.
    std::string FilterSQL() const;

private:
    TcBaseFrameHandler& fHandler;
    TcFrameBarDef* fDef;
    int fUpdateCount = 0;
    std::string fPreviousFilterSQL;
    TcFieldListDef* fActiveFieldListDef = nullptr;
};

class TcBaseFrameHandlerPlugin;

class TcBaseFrameHandler : public TcAbstractBaseFrameHandler {
public:
    TcBaseFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    ~TcBaseFrameHandler() override;
    TcBaseFrameHandler(const TcBaseFrameHandler&) = delete;
    TcBaseFrameHandler& operator=(const TcBaseFrameHandler&) = delete;

    TcBaseHandler& Owner() const noexcept { return *fOwner; }
    TcBaseFrameDef& BaseFrameDef() const noexcept { return *fBaseFrameDef; }
    std::string Identifier() const;
    TcBaseSession& Session() const noexcept { return fOwner->Session(); }
    //! The frame's metadataset; null for frames without a dataset.
    TcMetadataset* MDS() const noexcept { return fMDS; }
    //! The metadataset; developer error "Frame %s has no dataset." without one.
    TcMetadataset& Metadataset() const;
    bool IsWizardPage() const noexcept { return fPage != nullptr; }
    TcPageDef* PageDef() const noexcept { return fPage; }
    IBaseFrame* GetFrame() const noexcept { return fFrame; }
    //! The visual frame stores itself here when it is created.
    void SetFrame(IBaseFrame* aFrame) noexcept { fFrame = aFrame; }
    bool FrameFocussed() const noexcept { return fFrameFocussed; }
    //! Columns of the record view (null entries are separators) and of the grid.
    const std::vector<TcColumnInfo*>& FieldList() const noexcept { return fFieldList; }
    const std::vector<TcColumnInfo*>& GridFieldList() const noexcept { return fGridFieldList; }
    TcColumnInfo* FirstColumnInfo() const noexcept { return fFirstColumnInfo; }
    bool FullTableScanAllowed() const noexcept { return fFullTableScanAllowed; }
    TcBaseFrameFrameBar* FrameBar() const noexcept { return fFrameBar.get(); }
    TcBaseFrameHandler* BackFrame() const noexcept { return fBackFrame; }
    TcBaseFrameHandler* NextFrame() const noexcept { return fNextFrame; }
    std::vector<std::unique_ptr<TcBaseFrameHandlerPlugin>>& Plugins() noexcept { return fPlugins; }

    //! Asks the owner.
    bool IsVisible() const;
    std::string GetFieldOrVariableValue(const std::string& aIdentifier) const;
    void SetFieldOrVariableValue(const std::string& aIdentifier, const std::string& aValue);
    std::string GetIndicatorIcon(TcActionDef& aActionDef) const;
    const TStringList& Errors() const noexcept { return fErrors; }
    //! Aborts and script aborts are never recorded.
    void AddError(const std::exception& aException);
    //! Unless the list holds the message already.
    void AddError(const std::string& aMessage);
    void ClearErrors() noexcept { fErrors.Clear(); }
    void ActivateRequiredFields();
    void DeactivateRequiredFields();
    void SetFieldListDef(TcFieldListDef& aFieldListDef);
    void MetaDatasetRefresh();
    void DoAfterShow(TcBaseFrameHandler*& aNewHandler);
    bool HasBack() const;
    bool HasNext() const;
    bool HasClose() const;
    bool HasCancel() const;
    //! Every visible column in column order (the background-calculated key
    //! of a detail left out), when the field list stayed empty; the grid
    //! list copies it when empty.
    void BuildFieldList();
    void AddOptionVariable(const std::string& aName);

    virtual void SetDescription(const std::string& aText);
    //! The error block, then the description.
    virtual std::string GetDescription() const;
    virtual TcMetadataset* GetHelpDataset() const { return fMDS; }
    virtual void AssignHelpFieldList(std::vector<TcColumnInfo*>& aList) const { aList = fFieldList; }
    virtual void DoNextUpdate(bool& aState, bool& aCacheState);
    virtual void DoBackUpdate(bool& aState, bool& aCacheState);
    virtual void DoCloseUpdate(bool& aState, bool& aCacheState);
    virtual void DoCancelUpdate(bool& aState, bool& aCacheState);
    virtual void OrderByFieldName(bool aAppendToCurrentOrderBy, bool aOrderDescending,
                                  const std::string& aFieldName);
    virtual bool FrameDisplaysDescription() const { return false; }
    virtual void ActivateFrame(TcBaseFrameHandler*& aNewFrameHandler);
    virtual void DeactivateFrame(TcBaseFrameHandler*& aNewFrameHandler, bool aDirectionIsForward);
    //! Binds the script events by name; pages also their back and next pages.
    virtual void Init();
    virtual void ExecuteActionDef(TcActionDef& aActionDef, bool& aRefreshDataset);
    virtual void ExecuteInsert();
    virtual void ExecuteDelete();
    virtual void ExecuteEdit();

    // The events, as bound by Init (empty when not set).
    TFrameEvent fOnActivate, fOnDeactivate, fOnBack, fOnNext, fOnAfterShow, fOnClose, fOnCancel;
    TUpdateFrameEvent fOnBackUpdate, fOnNextUpdate, fOnCloseUpdate, fOnCancelUpdate;
    //! Hooks a frame kind installs itself (the search page).
    TFrameEvent fOnBackContainer, fOnNextContainer;
    TUpdateFrameEvent fOnBackUpdateContainer, fOnNextUpdateContainer;

protected:
    //! Fills a column list from a comma list of field names; with
    //! aSeparators "-" adds a null entry, with aNilForUnknown an unknown
    //! name adds one too. Found columns are made visible.
    void FillColumns(std::vector<TcColumnInfo*>& aList, const std::string& aFields, bool aSeparators,
                     bool aNilForUnknown);
    void RefreshDescription();
    //! Runs a step event with aTarget, when bound.
    static void Fire(const TFrameEvent& aEvent, TcBaseFrameHandler*& aTarget);

    TcMetadataset* fMDS = nullptr;
    std::vector<TcColumnInfo*> fFieldList;
    std::vector<TcColumnInfo*> fGridFieldList;

private:
    void ChooseFirstColumn();
    void UpdateIndicators();

    TcBaseHandler* fOwner;
    TcBaseFrameDef* fBaseFrameDef;
    TcPageDef* fPage;
    IBaseFrame* fFrame = nullptr;
    TcColumnInfo* fFirstColumnInfo = nullptr;
    bool fFullTableScanAllowed = false;
    bool fFrameFocussed = false;
    std::string fDescription;
    bool fDescriptionChanged = false;
    TcBaseFrameHandler* fBackFrame = nullptr;
    TcBaseFrameHandler* fNextFrame = nullptr;
    TStringList fErrors;
    std::unique_ptr<TcBaseFrameFrameBar> fFrameBar;
    //! Per RequiredFields entry: 1 required, 2 required-warning, 0 neither.
    std::vector<int> fRequiredStates;
    std::vector<std::unique_ptr<TcBaseFrameHandlerPlugin>> fPlugins;
};

//! An extension attached to frame handlers of a class (and its descendants).
class TcBaseFrameHandlerPlugin {
public:
    explicit TcBaseFrameHandlerPlugin(TcBaseFrameHandler& aHandler) : fHandler(aHandler) {}
    virtual ~TcBaseFrameHandlerPlugin() = default;
    TcBaseFrameHandler& Handler() const noexcept { return fHandler; }

private:
    TcBaseFrameHandler& fHandler;
};

//! The process-wide list of plug-in classes by frame-handler class. The
//! system registers none; registration happens at start-up, before screens open.
class TcBaseFrameHandlerPluginManager {
public:
    //! aAccepts answers whether a handler is of the plug-in's frame-handler class or a descendant.
    using TAccepts = std::function<bool(const TcBaseFrameHandler& aHandler)>;
    using TCreate = std::function<std::unique_ptr<TcBaseFrameHandlerPlugin>(TcBaseFrameHandler& aHandler)>;
    void RegisterHandler(TCreate aPluginClass, TAccepts aFrameHandlerClass);
    template <class TPlugin, class THandler> void RegisterHandler() {
        RegisterHandler(
            [](TcBaseFrameHandler& h) { return std::make_unique<TPlugin>(h); },
            [](const TcBaseFrameHandler& h) { return dynamic_cast<const THandler*>(&h) != nullptr; });
    }
    void InitFrameHandler(TcBaseFrameHandler& aHandler);

private:
    std::vector<std::pair<TCreate, TAccepts>> fItems;
};

TcBaseFrameHandlerPluginManager& FrameHandlerPluginManager();

//! The handler of the frame's type (the frame type table's class).
std::unique_ptr<TcBaseFrameHandler> MakeFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
//! The class scripts see a frame (or, aPage, a wizard page) as.
std::string FrameHandlerScriptClass(const TcBaseFrameDef& aBaseFrameDef, bool aPage);

} // namespace vor
